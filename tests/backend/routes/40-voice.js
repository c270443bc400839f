'use strict';
// The voice room's REST side: seats, seat requests, the microphone mode, the voice token and
// the logout. The server decides; the client only offers what the server will allow.

const { AccessToken } = require('livekit-server-sdk');
const { requireSession } = require('../lib/auth');
const { Refusal, can, rank } = require('../lib/room_rules');
const room = require('../lib/room');
const { TEXTS } = require('../lib/texts');

// Runs a route body; a Refusal answers with its status and {error}.
function guarded(fn) {
  return (req, res) => {
    try {
      const reply = fn(req, res);
      if (!res.headersSent) res.json(reply === undefined ? { ok: true } : reply);
    } catch (e) {
      if (e instanceof Refusal) return res.status(e.status).json({ error: e.message });
      res.status(500).json({ error: e && e.message ? e.message : String(e) });
    }
  };
}

// A seat number from {seatNo} or {seat_no}; none asks for any seat.
function wantedSeat(body, vr) {
  const raw = body.seatNo !== undefined && body.seatNo !== null ? body.seatNo : body.seat_no;
  if (raw === undefined || raw === null) return null;
  const n = Number(raw);
  if (!Number.isInteger(n) || !vr.seats.some((s) => s.seat_no === n)) throw new Refusal(400, TEXTS.invalidSeat);
  return n;
}

function freeSeat(vr, wanted, mayTakeLocked) {
  const usable = (s) => s.session_id === null && (!s.locked || mayTakeLocked);
  if (wanted !== null) {
    const seat = vr.seats.find((s) => s.seat_no === wanted);
    return seat && usable(seat) ? seat : null;
  }
  return vr.seats.find(usable) || null;
}

function rest(app, ctx) {
  const auth = requireSession(ctx);

  app.post('/voice/token', auth, (req, res) => {
    // A real LiveKit access token for the voice test server (tests/voice/server), naming the
    // participant by session id. TILMO_VOICE_URL, _KEY and _SECRET point it at another server.
    const identity = String(req.session.id);
    const token = new AccessToken(process.env.TILMO_VOICE_KEY || 'devkey',
      process.env.TILMO_VOICE_SECRET || 'devsecret', { identity, ttl: '6h' });
    token.addGrant({ roomJoin: true, room: String(req.session.roomId), canPublish: true, canSubscribe: true });
    token.toJwt().then((jwt) => res.json({
      url: process.env.TILMO_VOICE_URL || `ws://${req.headers.host || '127.0.0.1'}/rtc`,
      token: jwt,
    }), (e) => res.status(500).json({ error: e.message }));
  });

  app.post('/voice/ready', auth, guarded((req) => {
    req.session.voiceReady = true;
    return { ok: true };
  }));

  app.get('/voice/state', auth, guarded((req) => {
    const session = req.session;
    const vr = room.voiceRoom(ctx, session.roomId);
    const manage = can(ctx, session, 'mic.request');
    const pending = vr.requests.filter((r) => r.status === 'pending');
    const own = [...vr.requests].reverse().find((r) => String(r.sessionId) === String(session.id));
    const reply = {
      seats: vr.seats.map((s) => room.seatView(ctx, s)),
      mode: vr.mode,
      access: room.accessOf(ctx, session),
      canManageRequests: manage,
      canChangeMode: can(ctx, session, 'mic.mode'),
      requests: manage
        ? pending.map((r) => {
          const s = ctx.state.sessionById(r.sessionId);
          return { id: r.id, nickname: s ? s.nickname : '', role: s ? s.role : 'visitor', avatar: s ? s.avatar : 1, seat_no: r.seatNo };
        })
        : [],
      ownPending: !!own && own.status === 'pending',
    };
    if (own) reply.ownRequest = { id: own.id, status: own.status };
    return reply;
  }));

  app.post('/voice/request', auth, guarded((req) => {
    const session = req.session;
    const body = req.body || {};
    const vr = room.voiceRoom(ctx, session.roomId);
    if (room.seatOf(ctx, session)) throw new Refusal(409, TEXTS.alreadySeated);
    const access = room.accessOf(ctx, session);
    if (access === 'closed') throw new Refusal(403, TEXTS.micsClosed);
    const wanted = wantedSeat(body, vr);
    if (access === 'direct') {
      const seat = freeSeat(vr, wanted, can(ctx, session, 'mic.lock'));
      if (!seat) throw new Refusal(409, TEXTS.noFreeMic);
      seat.session_id = session.id;
      seat.muted = false;
      // A request that was waiting is moot now.
      vr.requests = vr.requests.filter((r) => String(r.sessionId) !== String(session.id) || r.status !== 'pending');
      room.presenceRefresh(ctx, session.roomId);
      return { ok: true, seat_no: seat.seat_no };
    }
    let request = vr.requests.find((r) => String(r.sessionId) === String(session.id) && r.status === 'pending');
    if (!request) {
      request = { id: ctx.state.newId('req'), sessionId: session.id, seatNo: wanted, status: 'pending', created_at: new Date().toISOString() };
      vr.requests.push(request);
    }
    return { ok: true, seat_no: null, requestId: request.id };
  }));

  app.post('/voice/leave', auth, guarded((req) => {
    if (room.leaveSeat(ctx, req.session)) room.presenceRefresh(ctx, req.session.roomId);
    return { ok: true };
  }));

  app.post('/voice/settings', auth, guarded((req) => {
    const session = req.session;
    const mode = (req.body || {}).mode;
    if (!can(ctx, session, 'mic.mode')) throw new Refusal(403, TEXTS.permissionDenied);
    if (!room.MODES.includes(mode)) throw new Refusal(400, TEXTS.invalidMicMode);
    room.voiceRoom(ctx, session.roomId).mode = mode;
    return { ok: true, mode };
  }));

  app.post('/voice/decide', auth, guarded((req) => {
    const session = req.session;
    const body = req.body || {};
    if (!can(ctx, session, 'mic.request')) throw new Refusal(403, TEXTS.permissionDenied);
    if (typeof body.accept !== 'boolean') throw new Refusal(400, TEXTS.invalidDecision);
    const vr = room.voiceRoom(ctx, session.roomId);
    const request = vr.requests.find((r) => String(r.id) === String(body.requestId) && r.status === 'pending');
    const requester = request && ctx.state.sessionById(request.sessionId);
    if (!request || !requester) throw new Refusal(404, TEXTS.requestNotFound);
    // Equal weights never act on each other.
    if (rank(session.role) <= rank(requester.role)) throw new Refusal(403, TEXTS.permissionDenied);
    if (!body.accept) {
      request.status = 'rejected';
      return { ok: true };
    }
    if (!room.seatOf(ctx, requester)) {
      const seat = freeSeat(vr, request.seatNo, false) || freeSeat(vr, null, false);
      if (!seat) throw new Refusal(409, TEXTS.noFreeMic);
      seat.session_id = requester.id;
      seat.muted = false;
    }
    request.status = 'accepted';
    room.presenceRefresh(ctx, session.roomId);
    return { ok: true };
  }));

  // The normal leave of a room: the token stops working and the user leaves presence.
  app.post('/logout', auth, guarded((req) => {
    const session = req.session;
    room.endSession(ctx, session);
    room.presenceRefresh(ctx, session.roomId);
    setTimeout(() => {
      for (const socket of room.socketsOf(ctx, session.id)) socket.disconnect(true);
    }, 50);
    return { ok: true };
  }));
}

// Without TILMO_VOICE_URL the tokens name this server, which carries no voice: its "/rtc"
// refuses at once, as an unreachable voice server would, so a room's voice fails promptly.
const NO_VOICE_SERVER = 'لا يوجد خادم صوت خلف هذا الخادم';

function setup(ctx) {
  room.define(ctx);
  if (process.env.TILMO_VOICE_URL) return;
  ctx.app.get('/rtc/validate', (req, res) => res.status(503).type('text').send(NO_VOICE_SERVER));
  ctx.server.on('upgrade', (req, socket) => {
    if (!String(req.url).startsWith('/rtc')) return;
    socket.end(`HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n` +
      `Content-Length: ${Buffer.byteLength(NO_VOICE_SERVER)}\r\nConnection: close\r\n\r\n${NO_VOICE_SERVER}`);
  });
}

module.exports = { rest, setup };
