'use strict';
// Each user's room log ("notifications:list" / "notifications:read"), the announcements of
// the room and of the whole server ("announce:list" / "announce:create"), and staff warnings
// ("user:warn"): a warning is a log entry of kind "warning" for its target, pushed live as
// "user:warning" with the entry's id.

const { Refusal, can, isStaff, outranks } = require('../lib/room_rules');
const room = require('../lib/room');
const { onRoomEvent } = require('../lib/room_socket');
const { TEXTS } = require('../lib/texts');

const { isMap } = room;
const MAX_ANNOUNCEMENT = 1000;
const MAX_WARNING = 500;

function refuse(status, text) {
  throw new Refusal(status, text);
}

function addAnnouncement(ctx, fields) {
  const record = {
    id: room.nextId(ctx, 'announcement'), body: fields.body, scope: fields.scope || 'room',
    room_id: fields.scope === 'global' ? null : String(fields.roomId), nickname: fields.nickname || 'الإدارة',
    role: fields.role || 'owner', created_at: new Date().toISOString(),
  };
  if (record.scope === 'global') {
    ctx.state.globalAnnouncements.push(record);
    ctx.io.emit('chat:refresh', {});
  } else {
    const list = ctx.state.roomAnnouncements.get(record.room_id) || [];
    list.push(record);
    ctx.state.roomAnnouncements.set(record.room_id, list);
    room.pushToRoom(ctx, record.room_id, 'chat:refresh', {});
  }
  return record;
}

// Newest first, the room's and the server's together.
function announcementsOf(ctx, roomId) {
  return [...(ctx.state.roomAnnouncements.get(String(roomId)) || []), ...ctx.state.globalAnnouncements]
    .sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : b.id - a.id));
}

function setup(ctx) {
  onRoomEvent(ctx, 'notifications:list', (payload, me) => ctx.state.roomNotices.get(String(me.id)) || []);

  onRoomEvent(ctx, 'notifications:read', (payload, me) => {
    const id = isMap(payload) ? payload.id : undefined;
    const notice = (ctx.state.roomNotices.get(String(me.id)) || []).find((n) => String(n.id) === String(id));
    if (id === undefined || id === null || !notice) refuse(404, TEXTS.noticeNotFound);
    if (notice.read_at === null) notice.read_at = new Date().toISOString();
    return { id: notice.id };
  });

  onRoomEvent(ctx, 'announce:list', (payload, me) => announcementsOf(ctx, me.roomId));

  // {body, scope}: "room" needs "announce.room"; "global" is the owner's.
  onRoomEvent(ctx, 'announce:create', (payload, me) => {
    if (!isMap(payload) || typeof payload.body !== 'string') refuse(400, TEXTS.badRequest);
    const scope = payload.scope === undefined || payload.scope === null ? 'room' : payload.scope;
    if (scope !== 'room' && scope !== 'global') refuse(400, TEXTS.badAnnouncementScope);
    const allowed = scope === 'global' ? me.role === 'owner' : isStaff(me) && can(ctx, me, 'announce.room');
    if (!allowed) refuse(403, TEXTS.permissionDenied);
    const body = payload.body.trim();
    if (!body) refuse(400, TEXTS.emptyAnnouncement);
    if (body.length > MAX_ANNOUNCEMENT) refuse(400, TEXTS.announcementTooLong);
    return addAnnouncement(ctx, { body, scope, roomId: me.roomId, nickname: me.nickname, role: me.role });
  });

  // {targetId, message}: any staff member may warn a user of lower rank in the same room. The
  // entry stays unread until the target's client marks it read.
  onRoomEvent(ctx, 'user:warn', (payload, me) => {
    if (!isMap(payload) || typeof payload.message !== 'string') refuse(400, TEXTS.badRequest);
    const target = room.presentById(ctx, me.roomId, payload.targetId);
    if (!target) refuse(404, TEXTS.userNotInRoom);
    if (!isStaff(me) || !outranks(me, target)) refuse(403, TEXTS.permissionDenied);
    const message = payload.message.trim();
    if (!message) refuse(400, TEXTS.emptyWarning);
    if (message.length > MAX_WARNING) refuse(400, TEXTS.warningTooLong);
    const notice = room.addNotice(ctx, target.id, {
      kind: 'warning', body: message, from_nickname: me.nickname, from_role: me.role,
    });
    room.pushToSession(ctx, target.id, 'user:warning', {
      targetId: target.id, fromNickname: me.nickname, fromRole: me.role, message, noticeId: notice.id,
    });
    return { id: notice.id };
  });
}

module.exports = { setup, addAnnouncement, announcementsOf };
