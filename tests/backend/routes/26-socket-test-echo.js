'use strict';
// Test-only Socket.IO round trips for the client's own tests, present only with --test-mode:
//   event "echo:binary" [args..., ack]   answers with the same arguments (binary parts as they came)
//   event "echo:describe" [args..., ack] answers with what arrived: binary parts as {buffer: base64}
//   POST /__test/socket/ask {event, args, binary?, sessionId?, timeoutMs?}
//          emits to each of the session's sockets with a callback; `binary` (base64 texts) are appended
//          as Buffers; the answers are kept for GET /__test/socket/answers
//   POST /__test/socket/max-payload {bytes}   the per-message limit for connections made after it

function describe(value) {
  if (Buffer.isBuffer(value)) return { buffer: value.toString('base64') };
  if (Array.isArray(value)) return value.map(describe);
  if (value && typeof value === 'object') {
    const out = {};
    for (const [k, v] of Object.entries(value)) out[k] = describe(v);
    return out;
  }
  return value;
}

function takeAck(args) {
  return typeof args[args.length - 1] === 'function' ? args.pop() : null;
}

function rest(app, ctx) {
  if (!ctx.testMode) return;
  const defaultMaxPayload = ctx.io.engine.opts.maxHttpBufferSize;
  // The handshake announces the engine's option; the WebSocket server enforces its own copy.
  const setMaxPayload = (bytes) => {
    ctx.io.engine.opts.maxHttpBufferSize = bytes;
    if (ctx.io.engine.ws && ctx.io.engine.ws.options) ctx.io.engine.ws.options.maxPayload = bytes;
  };

  app.post('/__test/socket/ask', (req, res) => {
    const { event, args = [], binary = [], sessionId, timeoutMs = 2000 } = req.body || {};
    const all = [...args, ...binary.map((b) => Buffer.from(b, 'base64'))];
    let asked = 0;
    for (const [, socket] of ctx.io.of('/').sockets) {
      if (sessionId !== undefined && String(socket.data.session && socket.data.session.id) !== String(sessionId))
        continue;
      asked += 1;
      socket.timeout(timeoutMs).emit(event, ...all, (err, ...answers) => {
        ctx.state.socketTest.answers.push(err ? { event, error: err.message } : { event, answers: describe(answers) });
      });
    }
    res.json({ ok: true, asked });
  });
  app.get('/__test/socket/answers', (req, res) => res.json(ctx.state.socketTest.answers));
  app.post('/__test/socket/max-payload', (req, res) => {
    setMaxPayload(Number((req.body || {}).bytes) || defaultMaxPayload);
    res.json({ ok: true });
  });
  // Seeded again by every reset: no answers, the usual limit.
  ctx.state.define('socketTest', () => {
    setMaxPayload(defaultMaxPayload);
    return { answers: [] };
  });
}

function socket(s, ctx) {
  if (!ctx.testMode) return;
  s.on('echo:binary', (...args) => {
    const ack = takeAck(args);
    if (ack) ack(...args);
  });
  s.on('echo:describe', (...args) => {
    const ack = takeAck(args);
    if (ack) ack(describe(args));
  });
}

module.exports = { rest, socket };
