'use strict';
// The room channel: a connection authenticates with {auth: {token}}, joins its room and gets
// every room event registered with onRoomEvent.

const { attachRoomEvents } = require('../lib/room_socket');

function setup(ctx) {
  ctx.io.use((socket, next) => {
    const token = socket.handshake.auth && socket.handshake.auth.token;
    const session = ctx.state.sessionByToken(token);
    if (!session) return next(new Error('invalid session'));
    socket.data.session = session;
    next();
  });
}

// Wraps an event handler with the ack envelope and the test controls.
function handle(socket, ctx, event, fn) {
  socket.on(event, async (...args) => {
    const ack = typeof args[args.length - 1] === 'function' ? args.pop() : null;
    const payload = args[0];
    let reply;
    try {
      const data = await fn(payload, socket.data.session, socket);
      reply = { ok: true, data: data === undefined ? null : data };
    } catch (e) {
      reply = { ok: false, error: e && e.message ? e.message : String(e) };
    }
    if (!ack || ctx.socketControl.noAck.has(event)) return;
    const wait = ctx.socketControl.ackDelayMs[event];
    if (wait) setTimeout(() => ack(reply), wait);
    else ack(reply);
  });
}

function socket(s, ctx) {
  const session = s.data.session;
  s.join(`room:${session.roomId}`);
  s.join(`session:${session.id}`);
  // A plain round trip, used by the client tests.
  handle(s, ctx, 'echo', (payload) => payload);
  attachRoomEvents(s, ctx);
}

module.exports = { setup, socket, handle };
