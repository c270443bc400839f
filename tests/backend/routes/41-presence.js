'use strict';
// Who is present: the presence list, hands, status and audio flags, the arrival and departure
// pushes, entrances, and the reason of a forced exit.

const { ENTRANCE_ROLES, Refusal, can, permissionsOf } = require('../lib/room_rules');
const room = require('../lib/room');
const { onRoomEvent } = require('../lib/room_socket');
const { TEXTS } = require('../lib/texts');

const { isMap } = room;

// The room's own switch wins; otherwise the owner's app-wide default.
function privateEnabled(ctx, roomId) {
  const r = ctx.state.room(roomId) || {};
  if (typeof r.private_enabled === 'boolean') return r.private_enabled;
  return ctx.state.appSettings.visitor_private_chat === true;
}

function entryOf(ctx, session) {
  return {
    id: ctx.state.newId('entry'), vipTier: room.shownTier(ctx, session), role: session.role,
    nickname: session.nickname, avatar: session.avatar,
    customAvatarUrl: room.profileField(ctx, session, 'custom_avatar_url', ''), accountId: session.accountId,
  };
}

// An entrance for VIP tiers and senior staff, once per session.
function announceEntrance(ctx, session) {
  if (ctx.state.enteredSessions.has(String(session.id))) return;
  if (room.shownTier(ctx, session) === 'none' && !ENTRANCE_ROLES.has(session.role)) return;
  ctx.state.enteredSessions.add(String(session.id));
  room.pushToRoom(ctx, session.roomId, 'velora:entry', entryOf(ctx, session));
}

function socket(s, ctx) {
  const session = s.data.session;
  const roomId = session.roomId;

  // First socket of this session in the room: the user arrives. The newcomer loads presence
  // when it connects; the others are told.
  if (room.socketsOf(ctx, session.id).length === 1) {
    s.to(`room:${roomId}`).emit('presence:refresh', {});
    announceEntrance(ctx, session);
  }
  s.on('disconnect', () => {
    if (room.socketsOf(ctx, session.id).length === 0) room.presenceRefresh(ctx, roomId);
  });
}

function setup(ctx) {
  onRoomEvent(ctx, 'presence:list', (payload, me) => {
    const users = room.presentSessions(ctx, me.roomId).map((u) => room.presenceUser(ctx, u));
    return {
      users,
      permissions: permissionsOf(ctx, me),
      role: me.role,
      privateEnabled: privateEnabled(ctx, me.roomId),
      repliedStaffIds: [...(ctx.state.repliedStaff.get(String(me.id)) || [])],
      contest: ctx.state.roomContests.get(String(me.roomId)) || null,
    };
  });

  onRoomEvent(ctx, 'presence:hand', (payload, me) => {
    if (!isMap(payload) || typeof payload.raised !== 'boolean') throw new Refusal(400, TEXTS.badRequest);
    const f = room.flags(ctx, me.id);
    // Raising again keeps the place in the queue.
    f.hand_raised_at = payload.raised ? f.hand_raised_at || new Date().toISOString() : null;
    room.presenceRefresh(ctx, me.roomId);
    return { raised: payload.raised };
  });

  onRoomEvent(ctx, 'presence:hands_clear', (payload, me) => {
    if (!can(ctx, me, 'mic.request')) throw new Refusal(403, TEXTS.permissionDenied);
    let cleared = 0;
    for (const u of room.presentSessions(ctx, me.roomId)) {
      const f = room.flags(ctx, u.id);
      if (f.hand_raised_at) cleared += 1;
      f.hand_raised_at = null;
    }
    room.presenceRefresh(ctx, me.roomId);
    return { cleared };
  });

  onRoomEvent(ctx, 'presence:status', (payload, me) => {
    if (!isMap(payload) || !room.STATUSES.includes(payload.status)) throw new Refusal(400, TEXTS.invalidStatus);
    room.flags(ctx, me.id).user_status = payload.status;
    room.presenceRefresh(ctx, me.roomId);
    return { status: payload.status };
  });

  onRoomEvent(ctx, 'presence:audio_state', (payload, me) => {
    if (!isMap(payload)) throw new Refusal(400, TEXTS.badRequest);
    const f = room.flags(ctx, me.id);
    for (const [key, flag] of [['micMuted', 'mic_muted'], ['soundMuted', 'sound_muted']]) {
      if (payload[key] === undefined) continue;
      if (typeof payload[key] !== 'boolean') throw new Refusal(400, TEXTS.badRequest);
      f[flag] = payload[key];
    }
    room.presenceRefresh(ctx, me.roomId);
    return {};
  });
}

// The reason asked for after "invalid session": answered while the socket still stands, also
// for a session that has already ended.
function reasonSocket(s, ctx) {
  s.on('session:reason', (...args) => {
    const ack = typeof args[args.length - 1] === 'function' ? args.pop() : null;
    const session = s.data.session;
    if (ctx.state.roomEvents) ctx.state.roomEvents.push({ event: 'session:reason', sessionId: session && session.id, payload: args[0] });
    const reason = session ? ctx.state.endedReasons.get(String(session.id)) : undefined;
    if (!ack || ctx.socketControl.noAck.has('session:reason')) return;
    ack({ ok: true, data: reason === undefined ? null : reason });
  });
}

module.exports = {
  socket(s, ctx) {
    socket(s, ctx);
    reasonSocket(s, ctx);
  },
  setup,
  privateEnabled,
  announceEntrance,
};
