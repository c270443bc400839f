'use strict';
// Staff actions on one user of the room, from the member sheet, the user menu and the panel:
//   POST /voice/mute {sessionId, muted}        "mic.mute", the target on a seat
//   POST /voice/remove {sessionId}             "mic.remove", the target on a seat
//   POST /voice/promote {sessionId}            "mic.request", the target off the seats
//   POST /admin/text-mute {sessionId, muted}   "text.user_mute"
//   POST /admin/sanction {sessionId, kind, reason, minutes?}   "kick" or "ban" by kind
//   GET  /admin/sanctions, POST /admin/unban {id}              "unban"
//   POST /admin/app {maintenance?, visitor_private_chat?}      the owner's switches
//   "user:info" {targetId} -> {nickname, ip?, country?, hasDevice}   "ip.view"
// Every action on a user needs the permission and a strictly higher role weight than the
// target's, checked here whatever the client offered.

const { Refusal, can, isStaff, outranks } = require('../lib/room_rules');
const { requireSession } = require('../lib/auth');
const { guarded, body } = require('../lib/http');
const room = require('../lib/room');
const sanctions = require('../lib/sanctions');
const { onRoomEvent } = require('../lib/room_socket');
const { TEXTS } = require('../lib/texts');
const { audit } = require('../lib/admin_audit');

const MAX_REASON = 500;

function refuse(status, text) {
  throw new Refusal(status, text);
}

// The target of an action: a user present in my room whom I outrank, and I hold the code.
function targetOf(ctx, me, sessionId, code) {
  if (sessionId === undefined || sessionId === null || sessionId === '') refuse(400, TEXTS.badRequest);
  const target = room.presentById(ctx, me.roomId, sessionId);
  if (!target) refuse(404, TEXTS.userNotInRoom);
  if (!isStaff(me) || !outranks(me, target) || (code && !can(ctx, me, code))) refuse(403, TEXTS.permissionDenied);
  return target;
}

function flagOf(value) {
  if (typeof value !== 'boolean') refuse(400, TEXTS.badRequest);
  return value;
}

function freeSeat(vr) {
  return vr.seats.find((s) => s.session_id === null && !s.locked) || null;
}

function minutesOf(kind, raw) {
  if (kind === 'kick' || kind === 'server') return null;
  if (raw === undefined || raw === null) {
    if (kind === 'temporary_kick') refuse(400, TEXTS.badMinutes);
    return null;
  }
  const least = kind === 'temporary_kick' ? 0 : 1;
  if (!Number.isInteger(raw) || raw < least || raw > 525600) refuse(400, TEXTS.badMinutes);
  return raw;
}

function sanction(ctx, me, b) {
  if (!sanctions.KINDS.includes(b.kind)) refuse(400, TEXTS.badSanctionKind);
  const code = sanctions.CODES[b.kind];
  const target = targetOf(ctx, me, b.sessionId, code);
  if (b.kind === 'server' && me.role !== 'owner') refuse(403, TEXTS.permissionDenied);
  const reason = typeof b.reason === 'string' ? b.reason.trim() : '';
  if (!reason) refuse(400, TEXTS.emptyReason);
  if (reason.length > MAX_REASON) refuse(400, TEXTS.reasonTooLong);
  const minutes = minutesOf(b.kind, b.minutes);
  const now = Date.now();
  const record = {
    id: ctx.state.newId('ban'), kind: b.kind, reason, minutes,
    room_id: b.kind === 'server' ? null : String(me.roomId),
    target_nickname: target.nickname, target_session_id: target.id,
    target_account_id: target.accountId === undefined ? null : target.accountId,
    target_ip: target.ip || null, target_device: target.device || null,
    by_nickname: me.nickname, by_role: me.role, created_at: new Date(now).toISOString(),
    expires_at: minutes === null ? null : new Date(now + minutes * 60000).toISOString(), lifted: false,
  };
  ctx.state.sanctions.push(record);
  audit(ctx, me, `sanction ${b.kind}`, target.nickname);
  room.sendOut(ctx, target, sanctions.exitReason(record));
  return { ok: true, id: record.id };
}

function sanctionView(r) {
  const { target_ip, target_device, target_session_id, lifted, ...view } = r;
  return view;
}

function rest(app, ctx) {
  const auth = requireSession(ctx);

  app.post('/voice/mute', auth, guarded((req) => {
    const b = body(req);
    const target = targetOf(ctx, req.session, b.sessionId, 'mic.mute');
    const muted = flagOf(b.muted);
    const seat = room.seatOf(ctx, target);
    if (!seat) refuse(409, TEXTS.notOnMic);
    seat.muted = muted;
    room.presenceRefresh(ctx, target.roomId);
    return { ok: true, muted };
  }));

  app.post('/voice/remove', auth, guarded((req) => {
    const target = targetOf(ctx, req.session, body(req).sessionId, 'mic.remove');
    if (!room.seatOf(ctx, target)) refuse(409, TEXTS.notOnMic);
    room.leaveSeat(ctx, target);
    room.presenceRefresh(ctx, target.roomId);
    return { ok: true };
  }));

  // Seats the user at the first free unlocked seat; their request is granted and the hand
  // goes down, since their turn has come.
  app.post('/voice/promote', auth, guarded((req) => {
    const target = targetOf(ctx, req.session, body(req).sessionId, 'mic.request');
    if (room.seatOf(ctx, target)) refuse(409, TEXTS.alreadyOnMic);
    const vr = room.voiceRoom(ctx, target.roomId);
    const seat = freeSeat(vr);
    if (!seat) refuse(409, TEXTS.noFreeMic);
    seat.session_id = target.id;
    seat.muted = false;
    for (const r of vr.requests)
      if (String(r.sessionId) === String(target.id) && r.status === 'pending') r.status = 'accepted';
    room.flags(ctx, target.id).hand_raised_at = null;
    room.presenceRefresh(ctx, target.roomId);
    return { ok: true, seat_no: seat.seat_no };
  }));

  app.post('/admin/text-mute', auth, guarded((req) => {
    const b = body(req);
    const target = targetOf(ctx, req.session, b.sessionId, 'text.user_mute');
    const muted = flagOf(b.muted);
    room.flags(ctx, target.id).text_muted = muted;
    audit(ctx, req.session, muted ? 'text.mute' : 'text.unmute', target.nickname);
    room.presenceRefresh(ctx, target.roomId);
    return { ok: true, muted };
  }));

  app.post('/admin/sanction', auth, guarded((req) => sanction(ctx, req.session, body(req))));

  // The bans still running that touch my room, server bans included.
  app.get('/admin/sanctions', auth, guarded((req) => {
    const me = req.session;
    if (!can(ctx, me, 'unban')) refuse(403, TEXTS.permissionDenied);
    return ctx.state.sanctions
      .filter((r) => sanctions.active(r) && (r.room_id === null || String(r.room_id) === String(me.roomId)))
      .map(sanctionView);
  }));

  app.post('/admin/unban', auth, guarded((req) => {
    const me = req.session;
    if (!can(ctx, me, 'unban')) refuse(403, TEXTS.permissionDenied);
    const { id } = body(req);
    const record = ctx.state.sanctions.find((r) => String(r.id) === String(id) && sanctions.active(r)
      && (r.room_id === null || String(r.room_id) === String(me.roomId)));
    if (id === undefined || id === null || !record) refuse(404, TEXTS.banNotFound);
    if (record.kind === 'server' && me.role !== 'owner') refuse(403, TEXTS.permissionDenied);
    record.lifted = true;
    audit(ctx, me, 'unban', record.target_nickname);
    return { ok: true };
  }));

  app.post('/admin/app', auth, guarded((req) => {
    if (req.session.role !== 'owner') refuse(403, TEXTS.permissionDenied);
    const b = body(req);
    const settings = ctx.state.appSettings;
    const changes = {};
    for (const key of ['maintenance', 'visitor_private_chat']) {
      if (b[key] === undefined) continue;
      changes[key] = flagOf(b[key]);
    }
    Object.assign(settings, changes);
    for (const [key, value] of Object.entries(changes)) audit(ctx, req.session, `app ${key}`, String(value));
    // Every room learns the new private-chat rule with its next presence load.
    if (changes.visitor_private_chat !== undefined) ctx.io.emit('presence:refresh', {});
    return { ok: true, settings: { ...settings } };
  }));
}

function setup(ctx) {
  sanctions.define(ctx);

  onRoomEvent(ctx, 'user:info', (payload, me) => {
    if (!isStaff(me) || !can(ctx, me, 'ip.view')) refuse(403, TEXTS.permissionDenied);
    const target = room.presentById(ctx, me.roomId, room.isMap(payload) ? payload.targetId : undefined);
    if (!target) refuse(404, TEXTS.userNotInRoom);
    const info = { nickname: target.nickname, hasDevice: target.hasDevice === true };
    if (target.ip) info.ip = target.ip;
    if (target.country) info.country = target.country;
    return info;
  });
}

module.exports = { rest, setup };
