'use strict';
// The room's socket events: handlers are registered once by event name (onRoomEvent) and
// attached to every connection (attachRoomEvents), inside the ack envelope with the test
// controls of routes/00 (noAck, ackDelayMs, hold) and those of the room (a replaced
// acknowledgement, the event log). The test controls can also run a handler as any session.

const { requireLive } = require('./room');

// Runs one handler for one session and builds its {ok, data} or {ok: false, error} reply.
async function dispatch(ctx, fn, payload, session, socket) {
  try {
    requireLive(ctx, session);
    const data = await fn(payload === undefined || payload === null ? {} : payload, session, socket);
    return { ok: true, data: data === undefined ? null : data };
  } catch (e) {
    return { ok: false, error: e && e.message ? e.message : String(e) };
  }
}

function listen(socket, ctx, event, fn) {
  socket.on(event, async (...args) => {
    const ack = typeof args[args.length - 1] === 'function' ? args.pop() : null;
    const payload = args[0];
    const session = socket.data.session;
    if (ctx.testMode && ctx.state.roomEvents)
      ctx.state.roomEvents.push({ event, sessionId: session && session.id, payload, at: new Date().toISOString() });
    const held = ctx.testMode && ctx.socketControl.hold && ctx.socketControl.hold[event];
    if (held !== undefined && held !== null && ctx.untilReleased) await ctx.untilReleased(held);
    const replaced = ctx.testMode && ctx.state.ackReplies && ctx.state.ackReplies.find((r) => r.event === event && r.times !== 0);
    if (replaced && typeof replaced.times === 'number') replaced.times -= 1;
    // A made-up refusal stands for a server that did nothing; a replaced answer still acts.
    let reply = replaced && replaced.refuse ? null : await dispatch(ctx, fn, payload, session, socket);
    if (replaced) reply = replaced.reply;
    if (!ack || ctx.socketControl.noAck.has(event)) return;
    const wait = ctx.socketControl.ackDelayMs[event];
    if (wait) setTimeout(() => ack(reply), wait);
    else ack(reply);
  });
}

function handlers(ctx) {
  if (!ctx.roomHandlers) ctx.roomHandlers = new Map();
  return ctx.roomHandlers;
}

// fn(payload, session, socket) returns the ack's data or throws a Refusal; `socket` is null
// when a test control sends the event.
function onRoomEvent(ctx, event, fn) {
  handlers(ctx).set(event, fn);
}

function attachRoomEvents(socket, ctx) {
  for (const [event, fn] of handlers(ctx)) listen(socket, ctx, event, fn);
}

// One handler on one socket only (events that need the socket itself).
function roomHandle(socket, ctx, event, fn) {
  listen(socket, ctx, event, fn);
}

// The reply a session would get for an event, without a socket (test controls only).
async function runAs(ctx, event, session, payload) {
  const fn = handlers(ctx).get(event);
  if (!fn) return { ok: false, error: `no handler for ${event}` };
  return dispatch(ctx, fn, payload, session, null);
}

module.exports = { onRoomEvent, attachRoomEvents, roomHandle, runAs };
