'use strict';
// Test mode only, for the room's tests:
//   POST /__test/room/end-session {sessionId, reason?}   the server ends a session ("session:ended")
//   POST /__test/room/ack {event, reply, times?}          answer a room event's ack with `reply` as is
//   GET  /__test/room/events                              room events received: {event, sessionId, payload}
//   POST /__test/room/notice {sessionId, id?, kind, body, read_at?}   add a room-log entry, push "chat:refresh"
//   POST /__test/room/message {roomId, ...message}       add a chat message, push "chat:refresh"
//   POST /__test/room/seat {roomId, seatNo, muted?, locked?}   change a seat, push "presence:refresh"
//   POST /__test/room/music {roomId, state}              the room's music state ("music:current")

const room = require('../lib/room');

function rest(app, ctx) {
  if (!ctx.testMode) return;
  // Part of the state, so a reset clears them.
  ctx.state.define('roomEvents', () => []);
  ctx.state.define('ackReplies', () => []);

  app.post('/__test/room/end-session', (req, res) => {
    const { sessionId, reason } = req.body || {};
    const session = ctx.state.sessionById(sessionId);
    if (!session) return res.status(404).json({ error: 'session not found' });
    if (typeof reason === 'string') ctx.state.endedReasons.set(String(session.id), reason);
    ctx.io.to(`session:${session.id}`).emit('session:ended', typeof reason === 'string' ? { reason } : {});
    room.endSession(ctx, session);
    room.presenceRefresh(ctx, session.roomId);
    setTimeout(() => {
      for (const socket of room.socketsOf(ctx, session.id)) socket.disconnect(true);
    }, 100);
    res.json({ ok: true });
  });

  app.post('/__test/room/ack', (req, res) => {
    const { event, reply, times } = req.body || {};
    ctx.state.ackReplies.unshift({ event, reply, times: typeof times === 'number' ? times : -1 });
    res.json({ ok: true });
  });

  app.get('/__test/room/events', (req, res) => res.json(ctx.state.roomEvents));

  app.post('/__test/room/notice', (req, res) => {
    const body = req.body || {};
    const key = String(body.sessionId);
    const list = ctx.state.roomNotices.get(key) || [];
    const notice = {
      id: body.id !== undefined ? body.id : ctx.state.newId('n'), kind: body.kind || 'info', body: body.body || '',
      read_at: body.read_at === undefined ? null : body.read_at, created_at: new Date().toISOString(),
    };
    list.push(notice);
    ctx.state.roomNotices.set(key, list);
    ctx.io.to(`session:${key}`).emit('chat:refresh', {});
    res.json(notice);
  });

  app.post('/__test/room/message', (req, res) => {
    const { roomId, ...message } = req.body || {};
    const stored = {
      id: ctx.state.newId('m'), kind: 'text', body: '', nickname: '', role: 'visitor', avatar: 1,
      sender_id: null, recipient_id: null, created_at: new Date().toISOString(), ...message, room_id: String(roomId),
    };
    ctx.state.roomChat.push(stored);
    room.pushToRoom(ctx, roomId, 'chat:refresh', {});
    res.json(stored);
  });

  app.post('/__test/room/seat', (req, res) => {
    const { roomId, seatNo, muted, locked } = req.body || {};
    const seat = room.voiceRoom(ctx, roomId).seats.find((s) => s.seat_no === seatNo);
    if (!seat) return res.status(404).json({ error: 'seat not found' });
    if (typeof muted === 'boolean') seat.muted = muted;
    if (typeof locked === 'boolean') seat.locked = locked;
    room.presenceRefresh(ctx, roomId);
    res.json(seat);
  });

  app.post('/__test/room/music', (req, res) => {
    const { roomId, state } = req.body || {};
    ctx.state.roomMusic.set(String(roomId), state);
    res.json({ ok: true });
  });
}

module.exports = { rest };
