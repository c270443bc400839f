'use strict';
// What the room reloads over its channel besides presence: the chat, the announcements, the
// ignore list, the room log and the shared music.

const { Refusal } = require('../lib/room_rules');
const { roomHandle } = require('../lib/room_socket');

function socket(s, ctx) {
  // Public messages of the room and the private ones I sent or received, oldest first.
  roomHandle(s, ctx, 'chat:history', (payload, me) =>
    ctx.state.roomChat
      .filter((m) => String(m.room_id) === String(me.roomId))
      .filter((m) => m.recipient_id === null || m.recipient_id === undefined
        || String(m.recipient_id) === String(me.id) || String(m.sender_id) === String(me.id))
      .map(({ room_id, ...message }) => message));

  roomHandle(s, ctx, 'announce:list', (payload, me) => ctx.state.roomAnnouncements.get(String(me.roomId)) || []);

  roomHandle(s, ctx, 'chat:ignored', () => []);

  roomHandle(s, ctx, 'notifications:list', (payload, me) => ctx.state.roomNotices.get(String(me.id)) || []);

  roomHandle(s, ctx, 'notifications:read', (payload, me) => {
    const id = payload && typeof payload === 'object' ? payload.id : undefined;
    const notice = (ctx.state.roomNotices.get(String(me.id)) || []).find((n) => String(n.id) === String(id));
    if (id === undefined || id === null || !notice) throw new Refusal(404, 'notice not found');
    if (notice.read_at === null) notice.read_at = new Date().toISOString();
    return { id: notice.id };
  });

  roomHandle(s, ctx, 'music:current', (payload, me) => ctx.state.roomMusic.get(String(me.roomId)) || { playing: false });
}

module.exports = { socket };
