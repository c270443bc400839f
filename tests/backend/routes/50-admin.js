'use strict';
// The administration panel's data and its room and owner changes:
//   GET  /admin/state                  staff: {role, permissions, rooms, sessions, settings}
//                                      plus the keys of every function in ctx.adminStateHooks
//                                      ((ctx, session) -> object of extra keys)
//   POST /admin/room {roomId, changes} per key: theme "room.theme", closed "room.close",
//                                      allow_text "text.toggle", the others "room.settings"
//   POST /admin/password {roomId, password}   "room.password"; "" lifts the lock
//   POST /rooms {name}                 owner
//   POST /admin/room/delete {roomId}   owner; never the last room nor the owner's own
//   GET  /owner/devices, POST /owner/devices/revoke {id}   owner: the owner's trusted devices
//   GET  /audit                        owner: the staff actions, newest first
// Staff other than the owner change only the room they are in.

const { Refusal, can, isStaff, permissionsOf } = require('../lib/room_rules');
const { requireSession } = require('../lib/auth');
const { guarded, body } = require('../lib/http');
const room = require('../lib/room');
const adminAudit = require('../lib/admin_audit');
const { TEXTS } = require('../lib/texts');

const THEMES = [
  'velora_white', 'soft_cream', 'soft_gray', 'midnight_black', 'velora_purple', 'emerald_gold',
  'crimson_velora', 'ocean_cyan', 'sunset_amber', 'rose_velvet',
];
const MAX_NAME = 60;
const MAX_TEXT = 500;

// The permission each room field needs.
const FIELD_CODES = {
  theme: 'room.theme', closed: 'room.close', allow_text: 'text.toggle', name: 'room.settings',
  description: 'room.settings', welcome_enabled: 'room.settings', welcome_message: 'room.settings',
  background_url: 'room.settings', private_chat: 'room.settings', allow_links: 'room.settings',
};
const FLAG_FIELDS = ['closed', 'allow_text', 'welcome_enabled', 'private_chat', 'allow_links'];

function refuse(status, text) {
  throw new Refusal(status, text);
}

function staff(me) {
  if (!isStaff(me)) refuse(403, TEXTS.staffOnly);
}

function owner(me) {
  if (me.role !== 'owner') refuse(403, TEXTS.permissionDenied);
}

// A room the caller may change: the owner any, other staff their own.
function roomFor(ctx, me, roomId) {
  if (roomId === undefined || roomId === null || roomId === '') refuse(400, TEXTS.badRequest);
  const r = ctx.state.room(roomId);
  if (!r) refuse(404, TEXTS.roomNotFound);
  if (me.role !== 'owner' && String(r.id) !== String(me.roomId)) refuse(403, TEXTS.permissionDenied);
  return r;
}

function roomView(ctx, r) {
  return {
    id: r.id, name: r.name, description: r.description || '', closed: r.closed === true,
    protected: r.protected === true, theme: r.theme || 'velora_purple', background_url: r.background_url || '',
    welcome_enabled: r.welcome_enabled === true, welcome_message: r.welcome_message || '',
    mic_mode: room.voiceRoom(ctx, r.id).mode, allow_text: r.allow_text !== false,
    private_chat: r.private_chat !== false, allow_links: r.allow_links === true,
  };
}

function sessionView(ctx, me, s) {
  const view = { id: s.id, nickname: s.nickname, role_code: s.role };
  if (can(ctx, me, 'ip.view') && s.ip) {
    view.ip = s.ip;
    if (s.country) view.country_code = s.country;
  }
  return view;
}

function textOf(value, max, empty) {
  if (typeof value !== 'string') refuse(400, TEXTS.badRoomChange);
  const text = value.trim();
  if (!text && empty) refuse(400, empty);
  if (text.length > max) refuse(400, max === MAX_NAME ? TEXTS.roomNameTooLong : TEXTS.roomTextTooLong);
  return text;
}

// Checks every key first, so a refused change changes nothing.
function roomChanges(ctx, me, changes) {
  if (!room.isMap(changes) || Object.keys(changes).length === 0) refuse(400, TEXTS.badRoomChange);
  const out = {};
  for (const [key, value] of Object.entries(changes)) {
    const code = FIELD_CODES[key];
    if (!code) refuse(400, TEXTS.badRoomChange);
    if (!can(ctx, me, code)) refuse(403, TEXTS.permissionDenied);
    if (FLAG_FIELDS.includes(key)) {
      if (typeof value !== 'boolean') refuse(400, TEXTS.badRoomChange);
      out[key] = value;
    } else if (key === 'theme') {
      if (!THEMES.includes(value)) refuse(400, TEXTS.badTheme);
      out.theme = value;
    } else if (key === 'name') {
      out.name = textOf(value, MAX_NAME, TEXTS.emptyRoomName);
    } else if (key === 'background_url') {
      const url = textOf(value, MAX_TEXT);
      if (url && !/^https:\/\/\S+$/.test(url)) refuse(400, TEXTS.badBackground);
      out.background_url = url;
    } else {
      out[key] = textOf(value, MAX_TEXT);
    }
  }
  // A new theme replaces a custom background unless one comes with it.
  if (out.theme !== undefined && out.background_url === undefined) out.background_url = '';
  return out;
}

function adminState(ctx, me) {
  const reply = {
    role: me.role,
    permissions: permissionsOf(ctx, me),
    rooms: ctx.state.rooms.map((r) => roomView(ctx, r)),
    sessions: room.presentSessions(ctx, me.roomId).map((s) => sessionView(ctx, me, s)),
    settings: { ...ctx.state.appSettings },
  };
  for (const hook of ctx.adminStateHooks) Object.assign(reply, hook(ctx, me));
  return reply;
}

function newRoomId(ctx) {
  const numbers = ctx.state.rooms.map((r) => Number(r.id)).filter(Number.isInteger);
  return (numbers.length ? Math.max(...numbers) : 0) + 1;
}

function rest(app, ctx) {
  ctx.adminStateHooks = ctx.adminStateHooks || [];
  const auth = requireSession(ctx);

  app.get('/admin/state', auth, guarded((req) => {
    staff(req.session);
    return adminState(ctx, req.session);
  }));

  app.post('/admin/room', auth, guarded((req) => {
    const me = req.session;
    staff(me);
    const b = body(req);
    const r = roomFor(ctx, me, b.roomId);
    const changes = roomChanges(ctx, me, b.changes);
    Object.assign(r, changes);
    adminAudit.audit(ctx, me, `room.update ${Object.keys(changes).join(',')}`, r.name);
    room.presenceRefresh(ctx, r.id);
    return { ok: true, room: roomView(ctx, r) };
  }));

  app.post('/admin/password', auth, guarded((req) => {
    const me = req.session;
    staff(me);
    const b = body(req);
    const r = roomFor(ctx, me, b.roomId);
    if (!can(ctx, me, 'room.password')) refuse(403, TEXTS.permissionDenied);
    if (typeof b.password !== 'string' || b.password.length > 100) refuse(400, TEXTS.badPassword);
    if (b.password === '') {
      r.protected = false;
      delete ctx.state.roomPasswords[String(r.id)];
    } else {
      r.protected = true;
      ctx.state.roomPasswords[String(r.id)] = b.password;
    }
    adminAudit.audit(ctx, me, b.password === '' ? 'room.password.clear' : 'room.password.set', r.name);
    return { ok: true, protected: r.protected };
  }));

  app.post('/rooms', auth, guarded((req) => {
    const me = req.session;
    owner(me);
    const name = textOf(body(req).name, MAX_NAME, TEXTS.emptyRoomName);
    const r = {
      id: newRoomId(ctx), name, description: '', online_count: 0, mic_count: 8, closed: false, protected: false,
      vip_tier: 'none', theme: 'velora_purple', background_url: '', welcome_enabled: false, welcome_message: '',
      image_url: '',
    };
    ctx.state.rooms.push(r);
    adminAudit.audit(ctx, me, 'room.create', name);
    return roomView(ctx, r);
  }));

  app.post('/admin/room/delete', auth, guarded((req) => {
    const me = req.session;
    owner(me);
    const r = roomFor(ctx, me, body(req).roomId);
    if (ctx.state.rooms.length <= 1) refuse(409, TEXTS.lastRoom);
    if (String(r.id) === String(me.roomId)) refuse(409, TEXTS.ownRoom);
    for (const s of room.presentSessions(ctx, r.id)) room.sendOut(ctx, s, TEXTS.roomDeleted);
    ctx.state.rooms = ctx.state.rooms.filter((x) => x !== r);
    adminAudit.audit(ctx, me, 'room.delete', r.name);
    return { ok: true };
  }));

  app.get('/owner/devices', auth, guarded((req) => {
    const me = req.session;
    owner(me);
    return ctx.state.trustedDevices
      .filter((d) => String(d.accountId) === String(me.accountId))
      .map((d) => {
        const view = { id: d.id, created_at: new Date(d.createdAt).toISOString() };
        if (d.label !== undefined) view.label = d.label;
        return view;
      });
  }));

  app.post('/owner/devices/revoke', auth, guarded((req) => {
    const me = req.session;
    owner(me);
    const { id } = body(req);
    const index = ctx.state.trustedDevices.findIndex(
      (d) => String(d.id) === String(id) && String(d.accountId) === String(me.accountId));
    if (id === undefined || id === null || index < 0) refuse(404, TEXTS.deviceNotFound);
    const [device] = ctx.state.trustedDevices.splice(index, 1);
    adminAudit.audit(ctx, me, 'device.revoke', device.label || device.id);
    return { ok: true };
  }));

  app.get('/audit', auth, guarded((req) => {
    owner(req.session);
    return ctx.state.auditLog.map((e) => ({ ...e }));
  }));
}

function setup(ctx) {
  adminAudit.define(ctx);
}

module.exports = { rest, setup, THEMES };
