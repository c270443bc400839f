'use strict';
// Test mode only: controls for the room's tests. All bodies are JSON; ids are compared as text.
// A room is named by `roomId`, a user by `sessionId` (the session id of a sign-in or of a
// seeded user). POST /__test/reset (00-test-controls) brings all of it back to the seed.
//
// Users and presence
//   POST /__test/room/users {roomId, users: [{nickname, role?, avatar?, account_id?, vip_tier?,
//        custom_avatar_url?, profile_effect?, profile_theme?, name_color?, user_status?,
//        hand_raised_at?, seatNo?, muted?, mic_muted?, sound_muted?, text_muted?, ip?, country?,
//        hasDevice?}], entrance?}  users present without a client (no socket); answers
//        [{id, token, nickname, role}]; the token works for REST; pushes "presence:refresh",
//        and with `entrance` a "velora:entry" for those entitled to one
//   POST /__test/room/session {sessionId, ...the same fields but nickname, role, seatNo and
//        muted}   change a user's display, flags and info; pushes "presence:refresh"
//   POST /__test/room/end-session {sessionId, reason?}   the server ends a session ("session:ended")
//   POST /__test/room/seat {roomId, seatNo, muted?, locked?}   change a seat, push "presence:refresh"
//   POST /__test/account {id, ...fields}                 change a seeded account (vip_tier, role, ...)
//   POST /__test/client-ip {ip}                          sign-ins from now on come from `ip` (null: the real one)
//
// Acting as a user
//   POST /__test/room/as {sessionId, event, payload?}    run a room event as that user; answers its ack
//
// Chat, log, announcements
//   POST /__test/room/message {roomId, ...message}       add one chat message as given, push "chat:refresh"
//   POST /__test/room/messages {roomId, messages: [...]}   add many as given, one "chat:refresh"
//   POST /__test/room/seed-chat {roomId, count, senders?: [sessionId...], recipientId?, body?,
//        kinds?: ["text"|"image"...], imageUrl?, startAt?, stepMs?, refresh?}   generate `count`
//        messages (bodies "<body> <n>", times `stepMs` apart from `startAt`, senders in turn;
//        without senders a fixed "ضيف n"); answers {count, firstId, lastId}
//   POST /__test/room/history-limit {limit}              "chat:history" answers only the newest `limit` (null: all)
//   GET  /__test/room/chat?roomId=                       the stored messages, private ones too
//   POST /__test/room/notice {sessionId, id?, kind, body, read_at?}   add a room-log entry, push "chat:refresh"
//   GET  /__test/room/notices?sessionId=                 a user's room log
//   POST /__test/room/announcement {roomId?, body, scope?}   add an announcement ("global": every room)
//
// Room, contest, music, media
//   POST /__test/room/patch {roomId, ...fields}          change the room record (allow_text, private_enabled, ...)
//   POST /__test/app {maintenance?, visitor_private_chat?}   the owner's switches; pushes "presence:refresh"
//   POST /__test/room/contest {roomId, contest}          set the contest (null ends it), push "contest:update"
//   POST /__test/room/contest-time-up {roomId}           the running contest's time is over now
//   POST /__test/room/music {roomId, state, push?}       the room's music state ("music:current"); `push`
//        also sends it as "music:sync"
//   POST /__test/music {resolveDelayMs?, resolveError?, toneSeconds?}   how streaming-site links
//        resolve: the delay, a refusal text instead, the generated tone's length
//   POST /__test/media {base64, ext, contentType?}       store a file, answers {url} ("/media/...")
//   GET  /__test/room/sanctions                          every kick and ban recorded
//   POST /__test/room/sanction-ends {id}                 that ban runs out now (its time is over)
//
// Replies, failures, floods
//   POST /__test/room/ack {event, reply, times?}         answer a room event's ack with `reply` as is
//   POST /__test/room/fail {event, error, times?}        refuse it with {ok: false, error}; the event
//        then has no effect (with /ack the handler still runs and only its answer is replaced)
//   GET  /__test/room/events?event=&sessionId=           room events received: {event, sessionId, payload, at}
//   DELETE /__test/room/events                           forget them
//   POST /__test/burst {event, data?, roomId?, sessionId?, perSecond, seconds, uniqueIds?, idKey?}
//        push `event` perSecond times a second for `seconds` (to a session, a room, or all);
//        map payloads get a fresh id under `idKey` ("id" by default) each time unless uniqueIds
//        is false; answers {id, total}
//   POST /__test/room/notice-burst {sessionId, perSecond, seconds, kind?, body?}
//        add that many unread room-log entries ("warning" by default), each followed by
//        "chat:refresh" to the session
//   POST /__test/room/chat-burst {roomId, perSecond, seconds, senders?, body?, recipientId?}
//        store that many messages, each followed by "chat:refresh"
//   GET  /__test/burst                                   running bursts {id, event, sent, total}
//   DELETE /__test/burst                                 stop them all
// (REST delays and failures: POST /__test/override; ack delays and lost acks: POST /__test/socket.)

const room = require('../lib/room');
const media = require('../lib/media');
const { runAs } = require('../lib/room_socket');
const { storeMessage, stampTime } = require('./42-room-chat');
const { addAnnouncement } = require('./43-room-log');
const { setContest, timeUp } = require('./45-room-live');
const { announceEntrance } = require('./41-presence');

const { isMap } = room;
const PROFILE_KEYS = ['custom_avatar_url', 'profile_effect', 'profile_theme', 'name_color'];
const FLAG_KEYS = ['user_status', 'hand_raised_at', 'mic_muted', 'sound_muted', 'text_muted'];

function bad(res, error, status = 400) {
  res.status(status).json({ error });
}

// Display, flags and info of a session from a test's fields.
function applyUserFields(ctx, session, u) {
  if (typeof u.vip_tier === 'string') session.vipTier = u.vip_tier;
  for (const key of PROFILE_KEYS)
    if (u[key] !== undefined) session.profile = { ...(session.profile || {}), [key]: u[key] };
  const f = room.flags(ctx, session.id);
  for (const key of FLAG_KEYS) if (u[key] !== undefined) f[key] = u[key];
  for (const key of ['ip', 'country', 'hasDevice', 'avatar']) if (u[key] !== undefined) session[key] = u[key];
}

function seedUser(ctx, roomId, u) {
  const session = {
    id: ctx.state.newId('s'), token: ctx.state.newToken(), nickname: String(u.nickname || 'ضيف'), avatar: 1,
    role: typeof u.role === 'string' ? u.role : 'visitor', roomId: String(roomId),
    accountId: u.account_id === undefined ? null : u.account_id, ip: null, device: null, hasDevice: false,
    virtual: true,
  };
  ctx.state.sessions.set(session.token, session);
  applyUserFields(ctx, session, u);
  if (u.seatNo !== undefined) {
    const seat = room.voiceRoom(ctx, roomId).seats.find((s) => s.seat_no === u.seatNo && s.session_id === null);
    if (seat) {
      seat.session_id = session.id;
      seat.muted = u.muted === true;
    }
  }
  return session;
}

function senderFor(ctx, roomId, senders, i) {
  if (Array.isArray(senders) && senders.length) {
    const s = ctx.state.sessionById(senders[i % senders.length]);
    if (s) return s;
  }
  const n = (i % 7) + 1;
  return { id: `guest_${n}`, nickname: `ضيف ${n}`, role: 'visitor', avatar: n, roomId: String(roomId), accountId: null };
}

function generated(ctx, roomId, body, i) {
  const kinds = Array.isArray(body.kinds) && body.kinds.length ? body.kinds : ['text'];
  const kind = kinds[i % kinds.length];
  const sender = senderFor(ctx, roomId, body.senders, i);
  const fields = kind === 'image'
    ? { kind, body: body.imageUrl || '/media/none.png' }
    : { kind: 'text', body: `${body.body || 'رسالة'} ${i + 1}` };
  if (body.recipientId !== undefined && body.recipientId !== null) fields.recipientId = body.recipientId;
  return storeMessage(ctx, sender, fields);
}

function rest(app, ctx) {
  if (!ctx.testMode) return;
  // Part of the state, so a reset clears them.
  ctx.state.define('roomEvents', () => []);
  ctx.state.define('ackReplies', () => []);
  ctx.bursts = new Map(); // id -> {timer, event, sent, total}
  ctx.state.onReset(() => {
    for (const b of ctx.bursts.values()) clearInterval(b.timer);
    ctx.bursts.clear();
    ctx.clientIp = null;
  });

  app.post('/__test/room/end-session', (req, res) => {
    const { sessionId, reason } = req.body || {};
    const session = ctx.state.sessionById(sessionId);
    if (!session) return bad(res, 'session not found', 404);
    room.sendOut(ctx, session, typeof reason === 'string' ? reason : undefined);
    res.json({ ok: true });
  });

  app.post('/__test/room/ack', (req, res) => {
    const { event, reply, times } = req.body || {};
    ctx.state.ackReplies.unshift({ event, reply, times: typeof times === 'number' ? times : -1 });
    res.json({ ok: true });
  });

  app.post('/__test/room/fail', (req, res) => {
    const { event, error, times } = req.body || {};
    ctx.state.ackReplies.unshift({
      event, reply: { ok: false, error: String(error) }, refuse: true, times: typeof times === 'number' ? times : -1,
    });
    res.json({ ok: true });
  });

  app.get('/__test/room/events', (req, res) => {
    const { event, sessionId } = req.query;
    res.json(ctx.state.roomEvents.filter((e) => (event === undefined || e.event === event)
      && (sessionId === undefined || String(e.sessionId) === String(sessionId))));
  });
  app.delete('/__test/room/events', (req, res) => {
    ctx.state.roomEvents = [];
    res.json({ ok: true });
  });

  app.post('/__test/room/as', async (req, res) => {
    const { sessionId, event, payload } = req.body || {};
    const session = ctx.state.sessionById(sessionId);
    if (!session) return bad(res, 'session not found', 404);
    res.json(await runAs(ctx, event, session, payload));
  });

  app.post('/__test/room/users', (req, res) => {
    const { roomId, users, entrance } = req.body || {};
    if (!ctx.state.room(roomId) || !Array.isArray(users)) return bad(res, 'roomId and users needed');
    const made = users.filter(isMap).map((u) => seedUser(ctx, roomId, u));
    room.presenceRefresh(ctx, roomId);
    if (entrance === true) for (const s of made) announceEntrance(ctx, s);
    res.json(made.map((s) => ({ id: s.id, token: s.token, nickname: s.nickname, role: s.role })));
  });

  app.post('/__test/room/session', (req, res) => {
    const body = req.body || {};
    const session = ctx.state.sessionById(body.sessionId);
    if (!session) return bad(res, 'session not found', 404);
    applyUserFields(ctx, session, body);
    room.presenceRefresh(ctx, session.roomId);
    res.json({ ok: true });
  });

  app.post('/__test/account', (req, res) => {
    const { id, ...fields } = req.body || {};
    const account = ctx.state.accounts.find((a) => String(a.id) === String(id));
    if (!account) return bad(res, 'account not found', 404);
    Object.assign(account, fields);
    res.json(account);
  });

  app.post('/__test/client-ip', (req, res) => {
    const { ip } = req.body || {};
    ctx.clientIp = typeof ip === 'string' && ip ? ip : null;
    res.json({ ok: true });
  });

  app.post('/__test/room/notice', (req, res) => {
    const body = req.body || {};
    const fields = { kind: body.kind || 'info', body: body.body || '', read_at: body.read_at === undefined ? null : body.read_at };
    if (body.id !== undefined) fields.id = body.id;
    const notice = room.addNotice(ctx, body.sessionId, fields);
    room.pushToSession(ctx, body.sessionId, 'chat:refresh', {});
    res.json(notice);
  });

  app.get('/__test/room/notices', (req, res) => res.json(ctx.state.roomNotices.get(String(req.query.sessionId)) || []));

  // A message exactly as given, over a full default record.
  const addGiven = (roomId, message) => {
    const stored = {
      id: room.nextId(ctx, 'message'), kind: 'text', body: '', nickname: '', role: 'visitor', avatar: 1,
      sender_id: null, recipient_id: null, created_at: stampTime(ctx, roomId), ...message, room_id: String(roomId),
    };
    ctx.state.roomChat.push(stored);
    return stored;
  };

  app.post('/__test/room/message', (req, res) => {
    const { roomId, ...message } = req.body || {};
    const stored = addGiven(roomId, message);
    room.pushToRoom(ctx, roomId, 'chat:refresh', {});
    res.json(stored);
  });

  app.post('/__test/room/messages', (req, res) => {
    const { roomId, messages } = req.body || {};
    if (!Array.isArray(messages)) return bad(res, 'messages needed');
    const stored = messages.filter(isMap).map((m) => addGiven(roomId, m));
    room.pushToRoom(ctx, roomId, 'chat:refresh', {});
    res.json({ count: stored.length });
  });

  app.post('/__test/room/seed-chat', (req, res) => {
    const body = req.body || {};
    const count = Number(body.count);
    if (!Number.isInteger(count) || count < 0 || count > 200000) return bad(res, 'count 0..200000 needed');
    const start = typeof body.startAt === 'string' ? Date.parse(body.startAt) : Date.now() - count * 1000;
    const step = Number.isFinite(body.stepMs) ? body.stepMs : 1000;
    let first = null;
    let last = null;
    for (let i = 0; i < count; i++) {
      const m = generated(ctx, body.roomId, body, i);
      m.created_at = new Date(start + i * step).toISOString();
      if (first === null) first = m.id;
      last = m.id;
    }
    // Live messages sort after the seeded ones.
    const key = String(body.roomId);
    ctx.state.chatClock.set(key, Math.max(ctx.state.chatClock.get(key) || 0, start + count * step));
    if (body.refresh !== false) room.pushToRoom(ctx, body.roomId, 'chat:refresh', {});
    res.json({ count, firstId: first, lastId: last });
  });

  app.post('/__test/room/history-limit', (req, res) => {
    const { limit } = req.body || {};
    ctx.state.chatControl.historyLimit = Number.isInteger(limit) ? limit : null;
    res.json({ ok: true });
  });

  app.get('/__test/room/chat', (req, res) =>
    res.json(ctx.state.roomChat.filter((m) => req.query.roomId === undefined || String(m.room_id) === String(req.query.roomId))));

  app.post('/__test/room/announcement', (req, res) => {
    const { roomId, body, scope } = req.body || {};
    res.json(addAnnouncement(ctx, { body: String(body || ''), scope: scope === 'global' ? 'global' : 'room', roomId }));
  });

  app.post('/__test/room/seat', (req, res) => {
    const { roomId, seatNo, muted, locked } = req.body || {};
    const seat = room.voiceRoom(ctx, roomId).seats.find((s) => s.seat_no === seatNo);
    if (!seat) return bad(res, 'seat not found', 404);
    if (typeof muted === 'boolean') seat.muted = muted;
    if (typeof locked === 'boolean') seat.locked = locked;
    room.presenceRefresh(ctx, roomId);
    res.json(seat);
  });

  app.post('/__test/room/patch', (req, res) => {
    const { roomId, ...fields } = req.body || {};
    const record = ctx.state.room(roomId);
    if (!record) return bad(res, 'room not found', 404);
    Object.assign(record, fields);
    room.presenceRefresh(ctx, roomId);
    res.json(record);
  });

  app.post('/__test/app', (req, res) => {
    const body = req.body || {};
    for (const key of ['maintenance', 'visitor_private_chat'])
      if (typeof body[key] === 'boolean') ctx.state.appSettings[key] = body[key];
    ctx.io.emit('presence:refresh', {});
    res.json(ctx.state.appSettings);
  });

  app.post('/__test/room/contest', (req, res) => {
    const { roomId, contest } = req.body || {};
    setContest(ctx, roomId, isMap(contest) ? contest : null);
    res.json({ ok: true });
  });

  app.post('/__test/room/contest-time-up', (req, res) => {
    timeUp(ctx, (req.body || {}).roomId);
    res.json({ ok: true });
  });

  app.post('/__test/room/music', (req, res) => {
    const { roomId, state, push } = req.body || {};
    ctx.state.roomMusic.set(String(roomId), state);
    if (push === true) room.pushToRoom(ctx, roomId, 'music:sync', state);
    res.json({ ok: true });
  });

  app.post('/__test/music', (req, res) => {
    const body = req.body || {};
    const control = ctx.state.musicControl;
    if (Number.isFinite(body.resolveDelayMs)) control.resolveDelayMs = body.resolveDelayMs;
    if (body.resolveError !== undefined) control.resolveError = typeof body.resolveError === 'string' ? body.resolveError : null;
    if (Number.isFinite(body.toneSeconds) && body.toneSeconds > 0 && body.toneSeconds <= 600) control.toneSeconds = body.toneSeconds;
    res.json(control);
  });

  app.post('/__test/media', (req, res) => {
    const { base64, ext, contentType } = req.body || {};
    const bytes = media.decodeBase64(base64);
    if (!bytes || typeof ext !== 'string' || !/^[a-z0-9]{1,10}$/.test(ext)) return bad(res, 'base64 and ext needed');
    const url = media.put(ctx, bytes, ext);
    if (typeof contentType === 'string') media.get(ctx, url.slice('/media/'.length)).contentType = contentType;
    res.json({ url });
  });

  app.get('/__test/room/sanctions', (req, res) => res.json(ctx.state.sanctions));
  app.post('/__test/room/sanction-ends', (req, res) => {
    const record = ctx.state.sanctions.find((r) => String(r.id) === String((req.body || {}).id));
    if (!record || record.expires_at === null) return bad(res, 'no timed sanction with that id', 404);
    record.expires_at = new Date(Date.now() - 1000).toISOString();
    return res.json({ ok: true });
  });

  // N a second for D seconds; the first one goes out at once.
  const startBurst = (spec, emitOne) => {
    const perSecond = Number(spec.perSecond);
    const seconds = Number(spec.seconds);
    if (!(perSecond > 0 && perSecond <= 5000 && seconds > 0 && seconds <= 120)) return null;
    const id = ctx.state.newId('burst');
    const total = Math.max(1, Math.round(perSecond * seconds));
    const burst = { id, event: spec.event, sent: 0, total, timer: null };
    const started = Date.now();
    const tick = () => {
      const due = Math.min(total, Math.floor(((Date.now() - started) * perSecond) / 1000) + 1);
      while (burst.sent < due) emitOne(burst.sent++, id);
      if (burst.sent >= total) {
        clearInterval(burst.timer);
        ctx.bursts.delete(id);
      }
    };
    burst.timer = setInterval(tick, Math.max(5, Math.min(250, Math.floor(1000 / perSecond))));
    ctx.bursts.set(id, burst);
    tick();
    return burst;
  };

  app.post('/__test/burst', (req, res) => {
    const body = req.body || {};
    if (typeof body.event !== 'string' || !body.event) return bad(res, 'event needed');
    let target = ctx.io;
    if (body.sessionId !== undefined) target = ctx.io.to(`session:${body.sessionId}`);
    else if (body.roomId !== undefined) target = ctx.io.to(`room:${body.roomId}`);
    const burst = startBurst(body, (i, id) => {
      let data = body.data;
      const idKey = typeof body.idKey === 'string' && body.idKey ? body.idKey : 'id';
      if (isMap(data) && body.uniqueIds !== false) data = { ...data, [idKey]: `${id}_${i}` };
      if (data === undefined) target.emit(body.event);
      else target.emit(body.event, data);
    });
    if (!burst) return bad(res, 'perSecond 0..5000 and seconds 0..120 needed');
    res.json({ id: burst.id, total: burst.total });
  });

  app.post('/__test/room/chat-burst', (req, res) => {
    const body = req.body || {};
    if (!ctx.state.room(body.roomId)) return bad(res, 'room not found', 404);
    const burst = startBurst({ ...body, event: 'chat:refresh' }, (i) => {
      generated(ctx, body.roomId, body, i);
      room.pushToRoom(ctx, body.roomId, 'chat:refresh', {});
    });
    if (!burst) return bad(res, 'perSecond 0..5000 and seconds 0..120 needed');
    res.json({ id: burst.id, total: burst.total });
  });

  app.post('/__test/room/notice-burst', (req, res) => {
    const body = req.body || {};
    if (!ctx.state.sessionById(body.sessionId)) return bad(res, 'session not found', 404);
    const burst = startBurst({ ...body, event: 'chat:refresh' }, (i) => {
      room.addNotice(ctx, body.sessionId, {
        kind: typeof body.kind === 'string' ? body.kind : 'warning',
        body: `${typeof body.body === 'string' ? body.body : 'تحذير'} ${i + 1}`, read_at: null,
      });
      room.pushToSession(ctx, body.sessionId, 'chat:refresh', {});
    });
    if (!burst) return bad(res, 'perSecond 0..5000 and seconds 0..120 needed');
    res.json({ id: burst.id, total: burst.total });
  });

  app.get('/__test/burst', (req, res) =>
    res.json([...ctx.bursts.values()].map(({ id, event, sent, total }) => ({ id, event, sent, total }))));

  app.delete('/__test/burst', (req, res) => {
    for (const b of ctx.bursts.values()) clearInterval(b.timer);
    ctx.bursts.clear();
    res.json({ ok: true });
  });
}

module.exports = { rest };
