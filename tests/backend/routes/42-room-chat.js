'use strict';
// The room's chat: history, sending (text and pictures, public and private, replies and
// mentions), deleting, clearing and the ignore list. Changes are not pushed as data: the room
// is told "chat:refresh" (a private message: "chat:private_notify" to its recipient) and
// reloads the history.

const { Refusal, can, isStaff, outranks } = require('../lib/room_rules');
const room = require('../lib/room');
const media = require('../lib/media');
const { onRoomEvent } = require('../lib/room_socket');
const { TEXTS } = require('../lib/texts');
const { privateEnabled } = require('./41-presence');

const { isMap } = room;
const MAX_BODY = 2000;
const COLOR = /^#?[0-9A-Fa-f]{6}$/;

function refuse(text, status = 400) {
  throw new Refusal(status, text);
}

function isPrivate(m) {
  return m.recipient_id !== null && m.recipient_id !== undefined;
}

function ignoresOf(ctx, sessionId) {
  const key = String(sessionId);
  let set = ctx.state.chatIgnores.get(key);
  if (!set) {
    set = new Set();
    ctx.state.chatIgnores.set(key, set);
  }
  return set;
}

// What one user may see: the room's public messages and the private ones they sent or got,
// without the messages of the users they ignore.
function visibleTo(ctx, me) {
  const ignored = ctx.state.chatIgnores.get(String(me.id)) || new Set();
  const mine = (id) => String(id) === String(me.id);
  return ctx.state.roomChat.filter((m) =>
    String(m.room_id) === String(me.roomId)
    && (!isPrivate(m) || mine(m.recipient_id) || mine(m.sender_id))
    && (mine(m.sender_id) || !ignored.has(String(m.sender_id))));
}

// Times strictly increase within a room, so the client's sort by "created_at" keeps the order.
function stampTime(ctx, roomId) {
  const last = ctx.state.chatClock.get(String(roomId)) || 0;
  const t = Math.max(Date.now(), last + 1);
  ctx.state.chatClock.set(String(roomId), t);
  return new Date(t).toISOString();
}

// The stored record of a message; `fields` are what the sender sent, already checked.
function storeMessage(ctx, sender, fields) {
  const message = {
    room_id: String(sender.roomId),
    id: room.nextId(ctx, 'message'),
    kind: fields.kind || 'text',
    body: fields.body,
    nickname: sender.nickname,
    role: sender.role,
    avatar: sender.avatar,
    vip_tier: room.vipTier(ctx, sender),
    custom_avatar_url: room.profileField(ctx, sender, 'custom_avatar_url', ''),
    sender_id: sender.id,
    sender_account_id: sender.accountId === undefined ? null : sender.accountId,
    recipient_id: fields.recipientId === undefined ? null : fields.recipientId,
    reply_id: fields.replyId === undefined ? null : fields.replyId,
    text_color: fields.textColor === undefined ? null : fields.textColor,
    text_bold: fields.textBold === true,
    created_at: stampTime(ctx, sender.roomId),
  };
  const color = room.profileField(ctx, sender, 'name_color', null);
  if (typeof color === 'string') message.color = color;
  ctx.state.roomChat.push(message);
  return message;
}

// A visitor may write privately to staff who wrote to them first, or to anyone while the room
// lets visitors chat privately; staff may write to anyone.
function mayWritePrivately(ctx, sender, recipient) {
  if (isStaff(sender) || privateEnabled(ctx, sender.roomId)) return true;
  if (!isStaff(recipient)) return false;
  return (ctx.state.repliedStaff.get(String(sender.id)) || new Set()).has(String(recipient.id));
}

function noteStaffReply(ctx, sender, recipient) {
  if (!isStaff(sender)) return;
  const key = String(recipient.id);
  const set = ctx.state.repliedStaff.get(key) || new Set();
  set.add(String(sender.id));
  ctx.state.repliedStaff.set(key, set);
}

function checkedSend(ctx, payload, me) {
  if (!isMap(payload)) refuse(TEXTS.badRequest);
  const kind = payload.kind === undefined || payload.kind === null ? 'text' : payload.kind;
  if (kind !== 'text' && kind !== 'image') refuse(TEXTS.unknownMessageKind);
  if (typeof payload.body !== 'string') refuse(TEXTS.badRequest);
  if (room.flags(ctx, me.id).text_muted) refuse(TEXTS.textMuted, 403);
  const fields = { kind, body: payload.body };
  if (kind === 'text') {
    if (!payload.body.trim()) refuse(TEXTS.emptyMessage);
    if (payload.body.length > MAX_BODY) refuse(TEXTS.messageTooLong);
  } else {
    if (room.shownTier(ctx, me) === 'none') refuse(TEXTS.imageVipOnly, 403);
    if (!media.isImageAddress(ctx, payload.body.trim())) refuse(TEXTS.badImageAddress);
    fields.body = payload.body.trim();
  }
  if (payload.textColor !== undefined && payload.textColor !== null) {
    if (typeof payload.textColor !== 'string' || !COLOR.test(payload.textColor)) refuse(TEXTS.badTextColor);
    fields.textColor = payload.textColor;
  }
  if (payload.textBold !== undefined && typeof payload.textBold !== 'boolean') refuse(TEXTS.badRequest);
  fields.textBold = payload.textBold;

  let recipient = null;
  if (payload.recipientId !== undefined && payload.recipientId !== null) {
    if (String(payload.recipientId) === String(me.id)) refuse(TEXTS.privateToSelf);
    recipient = room.presentById(ctx, me.roomId, payload.recipientId);
    if (!recipient) refuse(TEXTS.userNotInRoom, 404);
    if (!mayWritePrivately(ctx, me, recipient)) refuse(TEXTS.privateClosed, 403);
    fields.recipientId = recipient.id;
  } else if (!isStaff(me) && (ctx.state.room(me.roomId) || {}).allow_text === false) {
    refuse(TEXTS.publicChatClosed, 403);
  }

  if (payload.replyId !== undefined && payload.replyId !== null) {
    const target = visibleTo(ctx, me).find((m) => String(m.id) === String(payload.replyId));
    if (!target) refuse(TEXTS.replyGone, 404);
    fields.replyId = target.id;
  }

  let mentions = [];
  if (payload.mentions !== undefined && payload.mentions !== null) {
    if (!Array.isArray(payload.mentions)) refuse(TEXTS.badRequest);
    if (!recipient) mentions = [...new Set(payload.mentions.map(String))].filter((id) => id !== String(me.id));
  }
  return { fields, recipient, mentions };
}

// Users who ignore the sender get no notice of what the sender writes.
function ignores(ctx, userId, senderId) {
  const set = ctx.state.chatIgnores.get(String(userId));
  return !!set && set.has(String(senderId));
}

function send(ctx, payload, me) {
  const { fields, recipient, mentions } = checkedSend(ctx, payload, me);
  const message = storeMessage(ctx, me, fields);
  if (recipient && ignores(ctx, recipient.id, me.id)) {
    // Stored for the sender's own history only.
  } else if (recipient) {
    noteStaffReply(ctx, me, recipient);
    room.addNotice(ctx, recipient.id, { kind: 'private', body: `رسالة خاصة جديدة من ${me.nickname}`, from_id: me.id });
    room.pushToSession(ctx, recipient.id, 'chat:private_notify',
      { fromId: me.id, fromNickname: me.nickname, messageId: message.id });
  } else {
    for (const id of mentions) {
      if (!room.presentById(ctx, me.roomId, id) || ignores(ctx, id, me.id)) continue;
      room.pushToSession(ctx, id, 'chat:mention',
        { fromId: me.id, fromNickname: me.nickname, body: message.body, messageId: message.id });
    }
    room.pushToRoom(ctx, me.roomId, 'chat:refresh', { messageId: message.id });
  }
  const { room_id, ...reply } = message;
  return reply;
}

function refreshFor(ctx, message) {
  if (!isPrivate(message)) return room.pushToRoom(ctx, message.room_id, 'chat:refresh', {});
  room.pushToSession(ctx, message.sender_id, 'chat:refresh', {});
  room.pushToSession(ctx, message.recipient_id, 'chat:refresh', {});
}

function setup(ctx) {
  ctx.state.define('chatClock', () => new Map()); // roomId -> last message time (ms)
  // Test controls may cap the history to the newest N messages.
  ctx.state.define('chatControl', () => ({ historyLimit: null }));

  // Oldest first.
  onRoomEvent(ctx, 'chat:history', (payload, me) => {
    let list = visibleTo(ctx, me);
    const limit = ctx.state.chatControl.historyLimit;
    if (Number.isInteger(limit) && limit >= 0 && list.length > limit) list = list.slice(list.length - limit);
    return list.map(({ room_id, ...message }) => message);
  });

  onRoomEvent(ctx, 'chat:send', (payload, me) => send(ctx, payload, me));

  // The author deletes their own message, public or private; staff with "text.delete" delete
  // public messages of lower ranks.
  onRoomEvent(ctx, 'chat:delete', (payload, me) => {
    if (!isMap(payload) || payload.id === undefined || payload.id === null) refuse(TEXTS.badRequest);
    const index = ctx.state.roomChat.findIndex(
      (m) => String(m.room_id) === String(me.roomId) && String(m.id) === String(payload.id));
    const message = index < 0 ? null : ctx.state.roomChat[index];
    if (!message || (isPrivate(message) && String(message.sender_id) !== String(me.id)
      && String(message.recipient_id) !== String(me.id)))
      refuse(TEXTS.messageNotFound, 404);
    const mine = String(message.sender_id) === String(me.id);
    const author = ctx.state.sessionById(message.sender_id) || { role: message.role };
    if (!mine && !(isStaff(me) && !isPrivate(message) && can(ctx, me, 'text.delete') && outranks(me, author)))
      refuse(TEXTS.permissionDenied, 403);
    ctx.state.roomChat.splice(index, 1);
    refreshFor(ctx, message);
    return { id: message.id };
  });

  // Empties the room's public chat for everyone; private messages stay.
  onRoomEvent(ctx, 'chat:clear', (payload, me) => {
    if (!isStaff(me) || !can(ctx, me, 'text.clear')) refuse(TEXTS.permissionDenied, 403);
    const before = ctx.state.roomChat.length;
    ctx.state.roomChat = ctx.state.roomChat.filter((m) => String(m.room_id) !== String(me.roomId) || isPrivate(m));
    room.pushToRoom(ctx, me.roomId, 'chat:refresh', {});
    return { cleared: before - ctx.state.roomChat.length };
  });

  onRoomEvent(ctx, 'chat:ignore', (payload, me) => {
    if (!isMap(payload) || typeof payload.enabled !== 'boolean'
      || (typeof payload.targetId !== 'string' && typeof payload.targetId !== 'number')
      || String(payload.targetId) === '')
      refuse(TEXTS.badRequest);
    const target = String(payload.targetId);
    if (target === String(me.id)) refuse(TEXTS.ignoreSelf);
    if (payload.enabled) ignoresOf(ctx, me.id).add(target);
    else ignoresOf(ctx, me.id).delete(target);
    return { targetId: payload.targetId, enabled: payload.enabled };
  });

  onRoomEvent(ctx, 'chat:ignored', (payload, me) => [...(ctx.state.chatIgnores.get(String(me.id)) || [])]);
}

module.exports = { setup, storeMessage, stampTime, visibleTo };
