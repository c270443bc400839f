'use strict';
// Test-only controls, present only with --test-mode:
//   POST   /__test/reset                  seed state again, drop overrides and records
//   POST   /__test/override {method?, path, delayMs?, status?, body?, contentType?, times?, hold?}
//          delay a path, or answer it with a status and a raw body (body: string, sent as is);
//          with hold (a name), the answer waits until that name is released
//   POST   /__test/release {hold}          let the answers held under that name (and later ones) go
//   DELETE /__test/override               drop every override
//   GET    /__test/requests               what the double received (method, path, headers, body)
//   ALL    /__test/echo                   echoes method, headers and raw body
//   POST   /__test/push {event, data, roomId?, sessionId?}   emit a Socket.IO event
//   POST   /__test/socket {noAck?: [events], ackDelayMs?: {event: ms}, hold?: {event: name},
//                          holdClose?: name}
//          misbehave on acks; a held room event is neither handled nor answered until its
//          hold name is released (/__test/release): then it acts and answers, late (a server
//          that froze and came back); with holdClose (a name), the sockets of a user the
//          server sends out close only once that name is released, not a moment later
//   POST   /__test/kick {sessionId?}      drop Socket.IO connections from the server side
//   GET    /__test/sockets                connected sockets: session ids and auth seen
//   POST   /__test/kick {sessionId?, holdOff: true}   drop them and refuse their new
//          connections ("held off for the test") until POST /__test/kick/release or a reset
// The room's controls (users, chat, bursts, contests, music, acting as a user) are in
// routes/49-room-test-controls.js.

function rest(app, ctx) {
  ctx.overrides = [];
  ctx.requests = [];
  ctx.holds = new Map(); // name -> {released, waiting: [answer]}
  ctx.socketControl = { noAck: new Set(), ackDelayMs: {}, hold: {} };
  if (!ctx.testMode) return;

  const holdOf = (name) => {
    if (!ctx.holds.has(name)) ctx.holds.set(name, { released: false, waiting: [] });
    return ctx.holds.get(name);
  };
  // Resolves once the hold `name` is released (at once when it already was).
  ctx.untilReleased = (name) => new Promise((resolve) => {
    const hold = holdOf(String(name));
    if (hold.released) resolve();
    else hold.waiting.push(resolve);
  });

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
    const timed = () => (rule.delayMs ? setTimeout(answer, rule.delayMs) : answer());
    if (rule.hold === undefined) return timed();
    const hold = holdOf(String(rule.hold));
    if (hold.released) timed();
    else hold.waiting.push(timed);
  });

  app.post('/__test/reset', (req, res) => {
    ctx.state.reset();
    ctx.heldOff = null;
    ctx.overrides = [];
    ctx.requests = [];
    // Answers still held from an earlier test go out now rather than never.
    for (const [, hold] of ctx.holds) hold.waiting.splice(0).forEach((go) => go());
    ctx.holds = new Map();
    ctx.socketControl = { noAck: new Set(), ackDelayMs: {}, hold: {} };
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
  app.post('/__test/release', (req, res) => {
    const hold = holdOf(String((req.body || {}).hold));
    hold.released = true;
    hold.waiting.splice(0).forEach((go) => go());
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
    ctx.socketControl = {
      noAck: new Set(body.noAck || []), ackDelayMs: body.ackDelayMs || {}, hold: body.hold || {},
      holdClose: body.holdClose,
    };
    res.json({ ok: true });
  });
  app.post('/__test/kick', (req, res) => {
    const { sessionId, holdOff } = req.body || {};
    if (holdOff) {
      if (sessionId === undefined) ctx.heldOff = '*';
      else if (ctx.heldOff !== '*') (ctx.heldOff = ctx.heldOff || new Set()).add(String(sessionId));
    }
    for (const [, socket] of ctx.io.of('/').sockets) {
      if (sessionId === undefined || String(socket.data.session && socket.data.session.id) === String(sessionId))
        socket.disconnect(true);
    }
    res.json({ ok: true });
  });
  app.post('/__test/kick/release', (req, res) => {
    ctx.heldOff = null;
    res.json({ ok: true });
  });
  app.get('/__test/sockets', (req, res) => {
    const list = [];
    for (const [id, socket] of ctx.io.of('/').sockets)
      list.push({ id, sessionId: socket.data.session && socket.data.session.id, auth: socket.handshake.auth });
    res.json(list);
  });
}

// Before the channel's own authentication: a held-off session is refused at CONNECT.
function setup(ctx) {
  ctx.heldOff = null; // null: nobody; '*': every session; else a Set of session ids
  if (!ctx.testMode) return;
  ctx.io.use((socket, next) => {
    if (ctx.heldOff === null) return next();
    const token = socket.handshake.auth && socket.handshake.auth.token;
    const session = ctx.state.sessionByToken(token);
    const held = ctx.heldOff === '*' || (session && ctx.heldOff.has(String(session.id)));
    return held ? next(new Error('held off for the test')) : next();
  });
}

module.exports = { rest, setup };
