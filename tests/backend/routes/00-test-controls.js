'use strict';
// Test-only controls, present only with --test-mode:
//   POST   /__test/reset                  seed state again, drop overrides and records
//   POST   /__test/override {method?, path, delayMs?, status?, body?, contentType?, times?}
//          delay a path, or answer it with a status and a raw body (body: string, sent as is)
//   DELETE /__test/override               drop every override
//   GET    /__test/requests               what the double received (method, path, headers, body)
//   ALL    /__test/echo                   echoes method, headers and raw body
//   POST   /__test/push {event, data, roomId?, sessionId?}   emit a Socket.IO event
//   POST   /__test/socket {noAck?: [events], ackDelayMs?: {event: ms}}   misbehave on acks
//   POST   /__test/kick {sessionId?}      drop Socket.IO connections from the server side
//   GET    /__test/sockets                connected sockets: session ids and auth seen
// The room's controls (users, chat, bursts, contests, music, acting as a user) are in
// routes/49-room-test-controls.js.

function rest(app, ctx) {
  ctx.overrides = [];
  ctx.requests = [];
  ctx.socketControl = { noAck: new Set(), ackDelayMs: {} };
  if (!ctx.testMode) return;

  app.use((req, res, next) => {
    if (req.path.startsWith('/__test/')) return next();
    ctx.requests.push({ method: req.method, path: req.path, headers: req.headers, body: req.rawBody });
    const rule = ctx.overrides.find(
      (o) => o.path === req.path && (!o.method || o.method.toUpperCase() === req.method) && o.times !== 0);
    if (!rule) return next();
    if (typeof rule.times === 'number') rule.times -= 1;
    const answer = () => {
      if (rule.status === undefined) return next();
      res.status(rule.status);
      if (rule.contentType !== null) res.set('Content-Type', rule.contentType || 'application/json');
      res.end(rule.body === undefined ? '' : String(rule.body));
    };
    if (rule.delayMs) setTimeout(answer, rule.delayMs);
    else answer();
  });

  app.post('/__test/reset', (req, res) => {
    ctx.state.reset();
    ctx.overrides = [];
    ctx.requests = [];
    ctx.socketControl = { noAck: new Set(), ackDelayMs: {} };
    res.json({ ok: true });
  });
  app.post('/__test/override', (req, res) => {
    ctx.overrides.unshift({ ...req.body });
    res.json({ ok: true });
  });
  app.delete('/__test/override', (req, res) => {
    ctx.overrides = [];
    res.json({ ok: true });
  });
  app.get('/__test/requests', (req, res) => res.json(ctx.requests));
  app.all('/__test/echo', (req, res) => {
    res.json({ method: req.method, headers: req.headers, body: req.rawBody });
  });
  app.post('/__test/push', (req, res) => {
    const { event, data, roomId, sessionId } = req.body || {};
    let target = ctx.io;
    if (sessionId !== undefined) target = ctx.io.to(`session:${sessionId}`);
    else if (roomId !== undefined) target = ctx.io.to(`room:${roomId}`);
    if (data === undefined) target.emit(event);
    else target.emit(event, data);
    res.json({ ok: true });
  });
  app.post('/__test/socket', (req, res) => {
    const body = req.body || {};
    ctx.socketControl = { noAck: new Set(body.noAck || []), ackDelayMs: body.ackDelayMs || {} };
    res.json({ ok: true });
  });
  app.post('/__test/kick', (req, res) => {
    const { sessionId } = req.body || {};
    for (const [, socket] of ctx.io.of('/').sockets) {
      if (sessionId === undefined || String(socket.data.session && socket.data.session.id) === String(sessionId))
        socket.disconnect(true);
    }
    res.json({ ok: true });
  });
  app.get('/__test/sockets', (req, res) => {
    const list = [];
    for (const [id, socket] of ctx.io.of('/').sockets)
      list.push({ id, sessionId: socket.data.session && socket.data.session.id, auth: socket.handshake.auth });
    res.json(list);
  });
}

module.exports = { rest };
