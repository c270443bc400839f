'use strict';
// The ack envelope for the room's socket events, with the test controls of routes/20 (noAck,
// ackDelayMs) and those of the room (a replaced acknowledgement, the event log).

const { requireLive } = require('./room');

function roomHandle(socket, ctx, event, fn) {
  socket.on(event, async (...args) => {
    const ack = typeof args[args.length - 1] === 'function' ? args.pop() : null;
    const payload = args[0];
    const session = socket.data.session;
    if (ctx.testMode && ctx.state.roomEvents) ctx.state.roomEvents.push({ event, sessionId: session && session.id, payload });
    let reply;
    try {
      requireLive(ctx, session);
      const data = await fn(payload === undefined || payload === null ? {} : payload, session, socket);
      reply = { ok: true, data: data === undefined ? null : data };
    } catch (e) {
      reply = { ok: false, error: e && e.message ? e.message : String(e) };
    }
    const replaced = ctx.testMode && ctx.state.ackReplies && ctx.state.ackReplies.find((r) => r.event === event && r.times !== 0);
    if (replaced) {
      if (typeof replaced.times === 'number') replaced.times -= 1;
      reply = replaced.reply;
    }
    if (!ack || ctx.socketControl.noAck.has(event)) return;
    const wait = ctx.socketControl.ackDelayMs[event];
    if (wait) setTimeout(() => ack(reply), wait);
    else ack(reply);
  });
}

module.exports = { roomHandle };
