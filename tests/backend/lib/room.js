'use strict';
// The voice rooms' shared state: seats, seat requests, presence flags, the room log and the
// helpers the room routes share. A user is present while one of their sockets is connected.

const { Refusal, can } = require('./room_rules');

const STATUSES = ['online', 'busy', 'away', 'eating', 'driving', 'sleeping'];
const MODES = ['free', 'request', 'closed'];

function define(ctx) {
  ctx.state.define('voiceRooms', () => new Map()); // roomId -> {mode, seats, requests}
  ctx.state.define('presenceFlags', () => new Map()); // sessionId -> {user_status, hand_raised_at, ...}
  ctx.state.define('enteredSessions', () => new Set()); // sessions whose entrance was announced
  ctx.state.define('endedReasons', () => new Map()); // sessionId -> reason of a forced exit
  ctx.state.define('roomNotices', () => new Map()); // sessionId -> [notice]
  ctx.state.define('roomChat', () => []); // {room_id, ...message}, oldest first
  ctx.state.define('roomAnnouncements', () => new Map()); // roomId -> [announcement]
  ctx.state.define('globalAnnouncements', () => []); // [announcement] shown in every room
  ctx.state.define('roomMusic', () => new Map()); // roomId -> music state
  ctx.state.define('roomContests', () => new Map()); // roomId -> contest
  ctx.state.define('chatIgnores', () => new Map()); // sessionId -> Set of ignored session ids
  ctx.state.define('repliedStaff', () => new Map()); // sessionId -> Set of staff who wrote to it
  ctx.state.define('appSettings', () => ({ maintenance: false, visitor_private_chat: false }));
  ctx.state.define('counters', () => ({ message: 0, notice: 0, music: 0, contest: 0, announcement: 0 }));
}

function nextId(ctx, counter) {
  ctx.state.counters[counter] += 1;
  return ctx.state.counters[counter];
}

function seatCount(room) {
  const n = Number(room && room.mic_count);
  return Number.isInteger(n) && n > 0 && n <= 20 ? n : 4;
}

function voiceRoom(ctx, roomId) {
  const key = String(roomId);
  let vr = ctx.state.voiceRooms.get(key);
  if (!vr) {
    const seats = [];
    for (let i = 1; i <= seatCount(ctx.state.room(key)); i++)
      seats.push({ seat_no: i, session_id: null, locked: false, muted: false });
    vr = { mode: 'request', seats, requests: [] };
    ctx.state.voiceRooms.set(key, vr);
  }
  return vr;
}

function account(ctx, session) {
  if (session.accountId === null || session.accountId === undefined) return null;
  return ctx.state.accounts.find((a) => String(a.id) === String(session.accountId)) || null;
}

// The tier as stored: the account's, or one a test gave the session.
function vipTier(ctx, session) {
  if (typeof session.vipTier === 'string') return session.vipTier;
  const a = account(ctx, session);
  return (a && a.vip_tier) || 'none';
}

// The tier the room shows: the owner is always "owner"; otherwise owner, king or queen.
function shownTier(ctx, session) {
  if (session.role === 'owner') return 'owner';
  const tier = String(vipTier(ctx, session)).trim().toLowerCase();
  return ['owner', 'king', 'queen'].includes(tier) ? tier : 'none';
}

// Display fields that come from the account (or a test's override on the session).
function profileField(ctx, session, key, fallback) {
  if (session.profile && session.profile[key] !== undefined) return session.profile[key];
  const a = account(ctx, session);
  return a && a[key] !== undefined && a[key] !== null ? a[key] : fallback;
}

function flags(ctx, sessionId) {
  const key = String(sessionId);
  let f = ctx.state.presenceFlags.get(key);
  if (!f) {
    f = { user_status: 'online', hand_raised_at: null, mic_muted: false, sound_muted: false, text_muted: false };
    ctx.state.presenceFlags.set(key, f);
  }
  return f;
}

// The session is still signed in (a socket may outlive its session for a moment).
function live(ctx, session) {
  return !!session && ctx.state.sessionByToken(session.token) === session;
}

function requireLive(ctx, session) {
  if (!live(ctx, session)) throw new Refusal(401, 'invalid session');
}

// Signed-in sessions with a connected socket in the room, in the order they connected, then
// the sessions a test placed in the room without a socket.
function presentSessions(ctx, roomId) {
  const seen = new Set();
  const list = [];
  for (const [, socket] of ctx.io.of('/').sockets) {
    const s = socket.data.session;
    if (!s || String(s.roomId) !== String(roomId) || seen.has(String(s.id)) || !live(ctx, s)) continue;
    seen.add(String(s.id));
    list.push(s);
  }
  for (const s of ctx.state.sessions.values())
    if (s.virtual && String(s.roomId) === String(roomId) && !seen.has(String(s.id))) list.push(s);
  return list;
}

// A live session present in the given room, by session id as text.
function presentById(ctx, roomId, sessionId) {
  if (sessionId === undefined || sessionId === null) return null;
  return presentSessions(ctx, roomId).find((s) => String(s.id) === String(sessionId)) || null;
}

function socketsOf(ctx, sessionId) {
  const list = [];
  for (const [, socket] of ctx.io.of('/').sockets)
    if (socket.data.session && String(socket.data.session.id) === String(sessionId)) list.push(socket);
  return list;
}

function seatOf(ctx, session) {
  return voiceRoom(ctx, session.roomId).seats.find((s) => String(s.session_id) === String(session.id)) || null;
}

function presenceUser(ctx, session) {
  const f = flags(ctx, session.id);
  const seat = seatOf(ctx, session);
  return {
    id: session.id,
    account_id: session.accountId === undefined ? null : session.accountId,
    nickname: session.nickname,
    role: session.role,
    avatar: session.avatar,
    custom_avatar_url: profileField(ctx, session, 'custom_avatar_url', ''),
    vip_tier: vipTier(ctx, session),
    user_status: f.user_status,
    hand_raised_at: f.hand_raised_at,
    seat_no: seat ? seat.seat_no : null,
    muted: seat ? seat.muted : false,
    mic_muted: f.mic_muted,
    sound_muted: f.sound_muted,
    text_muted: f.text_muted,
    profile_effect: profileField(ctx, session, 'profile_effect', ''),
    profile_theme: profileField(ctx, session, 'profile_theme', 'velora_velvet'),
  };
}

function seatView(ctx, seat) {
  const occupant = seat.session_id === null ? null : ctx.state.sessionById(seat.session_id);
  return {
    seat_no: seat.seat_no,
    session_id: occupant ? occupant.id : null,
    locked: seat.locked,
    muted: seat.muted,
    nickname: occupant ? occupant.nickname : null,
    role: occupant ? occupant.role : null,
    avatar: occupant ? occupant.avatar : null,
    vip_tier: occupant ? vipTier(ctx, occupant) : null,
    custom_avatar_url: occupant ? profileField(ctx, occupant, 'custom_avatar_url', '') : null,
  };
}

// Staff sit without asking; others as the room's mode says.
function accessOf(ctx, session) {
  if (can(ctx, session, 'mic.request')) return 'direct';
  const mode = voiceRoom(ctx, session.roomId).mode;
  if (mode === 'free') return 'direct';
  if (mode === 'closed') return 'closed';
  return 'request';
}

function pushToRoom(ctx, roomId, event, data) {
  ctx.io.to(`room:${roomId}`).emit(event, data === undefined ? {} : data);
}

function presenceRefresh(ctx, roomId) {
  pushToRoom(ctx, roomId, 'presence:refresh', {});
}

// Frees the session's seat and drops its pending request (cancelled). True when a seat was freed.
function leaveSeat(ctx, session, requestStatus = 'cancelled') {
  const vr = voiceRoom(ctx, session.roomId);
  let freed = false;
  for (const seat of vr.seats)
    if (String(seat.session_id) === String(session.id)) {
      seat.session_id = null;
      seat.muted = false;
      freed = true;
    }
  for (const r of vr.requests)
    if (String(r.sessionId) === String(session.id) && r.status === 'pending') r.status = requestStatus;
  return freed;
}

// Ends a session: the seat, the request and the hand go, the session token stops working.
function endSession(ctx, session) {
  leaveSeat(ctx, session);
  ctx.state.presenceFlags.delete(String(session.id));
  ctx.state.sessions.delete(session.token);
}

// The server sends a user out: "session:ended" with the reason (kept for "session:reason"),
// the session ends, the room is told, and the sockets close a moment later (in test mode,
// under the hold the test controls name for it, when it is released).
function sendOut(ctx, session, reason) {
  if (typeof reason === 'string') ctx.state.endedReasons.set(String(session.id), reason);
  ctx.io.to(`session:${session.id}`).emit('session:ended', typeof reason === 'string' ? { reason } : {});
  endSession(ctx, session);
  presenceRefresh(ctx, session.roomId);
  const close = () => {
    for (const socket of socketsOf(ctx, session.id)) socket.disconnect(true);
  };
  const held = ctx.testMode && ctx.socketControl && ctx.socketControl.holdClose;
  if (held !== undefined && held !== null && ctx.untilReleased) ctx.untilReleased(held).then(close);
  else setTimeout(close, 100);
}

function pushToSession(ctx, sessionId, event, data) {
  ctx.io.to(`session:${sessionId}`).emit(event, data === undefined ? {} : data);
}

// One entry of a user's room log.
function addNotice(ctx, sessionId, fields) {
  const key = String(sessionId);
  const list = ctx.state.roomNotices.get(key) || [];
  const notice = { id: nextId(ctx, 'notice'), kind: 'info', body: '', read_at: null, created_at: new Date().toISOString(), ...fields };
  list.push(notice);
  ctx.state.roomNotices.set(key, list);
  return notice;
}

function isMap(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

module.exports = {
  STATUSES, MODES, define, nextId, voiceRoom, account, flags, live, requireLive, presentSessions, presentById,
  socketsOf, seatOf, presenceUser, seatView, accessOf, vipTier, shownTier, profileField, pushToRoom,
  pushToSession, presenceRefresh, leaveSeat, endSession, sendOut, addNotice, isMap,
};
