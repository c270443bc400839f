'use strict';
// In-memory stand-in for the TILMO backend: REST over express, live events over socket.io.
// usage: node server.js [--port N] [--host 127.0.0.1] [--test-mode] [--exit-with-stdin]
// Prints "listening <port>" once it accepts connections.

const fs = require('fs');
const http = require('http');
const path = require('path');
const express = require('express');
const { Server } = require('socket.io');
const { createState } = require('./lib/state');
const { TEXTS } = require('./lib/texts');

function parseArgs(argv) {
  const args = { port: 0, host: '127.0.0.1', testMode: false };
  for (let i = 2; i < argv.length; i++) {
    if (argv[i] === '--port') args.port = Number(argv[++i]);
    else if (argv[i] === '--host') args.host = argv[++i];
    else if (argv[i] === '--test-mode') args.testMode = true;
    else if (argv[i] === '--exit-with-stdin') args.exitWithStdin = true;
  }
  return args;
}

function start(options) {
  const app = express();
  app.disable('x-powered-by');
  const server = http.createServer(app);
  const io = new Server(server, { transports: ['websocket'], serveClient: false, maxHttpBufferSize: 16e6 });
  const ctx = { app, io, server, state: createState(), testMode: !!options.testMode, socketHandlers: [] };

  // Raw body first, so tests can see exactly what was sent; JSON is parsed from it.
  app.use(express.raw({ type: () => true, limit: '20mb' }));
  app.use((req, res, next) => {
    req.rawBody = req.body && req.body.length !== undefined ? req.body.toString('utf8') : '';
    req.body = undefined;
    const type = String(req.headers['content-type'] || '');
    if (req.rawBody && type.startsWith('application/json')) {
      try {
        req.body = JSON.parse(req.rawBody);
      } catch (e) {
        return res.status(400).json({ error: TEXTS.malformedJson });
      }
    }
    next();
  });

  const dir = path.join(__dirname, 'routes');
  for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.js')).sort()) {
    const mod = require(path.join(dir, file));
    if (mod.rest) mod.rest(app, ctx);
    if (mod.socket) ctx.socketHandlers.push(mod.socket);
    if (mod.setup) mod.setup(ctx);
  }
  io.on('connection', (socket) => {
    for (const handler of ctx.socketHandlers) handler(socket, ctx);
  });
  app.use((req, res) => res.status(404).json({ error: TEXTS.noSuchPath }));

  return new Promise((resolve) => {
    server.listen(options.port, options.host, () => resolve({ ...ctx, port: server.address().port }));
  });
}

if (require.main === module) {
  const args = parseArgs(process.argv);
  start(args).then(({ port }) => {
    process.stdout.write(`listening ${port}\n`);
  });
  // Tests end us by closing our stdin, so a crashed test leaves no server behind.
  if (args.exitWithStdin) {
    process.stdin.on('end', () => process.exit(0));
    process.stdin.resume();
  }
  process.on('SIGTERM', () => process.exit(0));
}

module.exports = { start };
