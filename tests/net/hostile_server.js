'use strict';
// Servers that misbehave on purpose, for the REST client's tests. Listens on two loopback
// ports (two origins) and prints "listening <portA> <portB>". Ends when its stdin closes.
//
//   GET  /silent                     accepts and never answers
//   ANY  /huge?mb=N&length=1         N MB of a JSON list, streamed (with a Content-Length when
//                                    length=1); /rooms and /health answer the same way
//   GET  /cut                        promises 100000 bytes, sends 5000, then closes
//   GET  /big-ok?mb=N                a valid JSON list of about N MB
//   ANY  /redirect?to=URL&status=S   answers S (302 by default) with Location: URL
//   ANY  /loop                       redirects to /loop on the other port, for ever
//   ANY  /seen-here                  answers {"ok": true}
//   GET  /picture.png                answers a 1×1 PNG
//   GET  /__seen                     every request but these: {port, path, method, headers, body}
//   GET  /__sent                     bytes written by each /huge answer once its socket closed

const http = require('http');

const seen = [];
const sent = [];
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64');

function record(req, port, body) {
  seen.push({ port, path: req.url.split('?')[0], method: req.method, headers: req.headers, body });
}

function huge(req, res, query) {
  const mb = Number(query.get('mb') || 100);
  const total = mb * 1024 * 1024;
  const room = '{"id":1,"name":"' + 'x'.repeat(200) + '"},';
  const chunk = Buffer.from(room.repeat(Math.floor(65536 / room.length)));
  const headers = { 'Content-Type': 'application/json' };
  if (query.get('length') === '1') headers['Content-Length'] = String(total);
  res.writeHead(200, headers);
  let written = 0;
  const entry = { path: req.url, bytes: 0, done: false };
  sent.push(entry);
  res.write('[');
  written += 1;
  const pump = () => {
    while (written < total) {
      const piece = chunk.subarray(0, Math.min(chunk.length, total - written));
      written += piece.length;
      entry.bytes = written;
      if (!res.write(piece)) return res.once('drain', pump);
    }
    res.end();
  };
  res.socket.on('close', () => {
    entry.done = true;
  });
  pump();
}

function handler(port) {
  return (req, res) => {
    const url = new URL(req.url, `http://127.0.0.1:${port}`);
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks).toString('utf8');
      const path = url.pathname;
      if (!path.startsWith('/__')) record(req, port, body);
      if (path === '/silent') return; // never answered
      if (path === '/huge' || path === '/rooms' || path === '/health') return huge(req, res, url.searchParams);
      if (path === '/cut') {
        res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': '100000' });
        res.write('[' + '1,'.repeat(2499));
        return setTimeout(() => res.socket.destroy(), 50);
      }
      if (path === '/big-ok') {
        const mb = Number(url.searchParams.get('mb') || 4);
        const room = '{"id":1,"name":"' + 'ب'.repeat(100) + '"}';
        const count = Math.floor((mb * 1024 * 1024) / Buffer.byteLength(room));
        res.writeHead(200, { 'Content-Type': 'application/json' });
        return res.end('[' + Array(count).fill(room).join(',') + ']');
      }
      if (path === '/redirect') {
        res.writeHead(Number(url.searchParams.get('status') || 302), { Location: url.searchParams.get('to') });
        return res.end();
      }
      if (path === '/loop') {
        res.writeHead(302, { Location: `http://127.0.0.1:${ports.find((p) => p !== port)}/loop` });
        return res.end();
      }
      if (path === '/seen-here') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        return res.end('{"ok":true}');
      }
      if (path === '/picture.png') {
        res.writeHead(200, { 'Content-Type': 'image/png' });
        return res.end(PNG);
      }
      if (path === '/__seen') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        return res.end(JSON.stringify(seen));
      }
      if (path === '/__sent') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        return res.end(JSON.stringify(sent));
      }
      res.writeHead(404, { 'Content-Type': 'application/json' });
      res.end('{"error":"not found"}');
    });
  };
}

function listen() {
  return new Promise((resolve) => {
    const server = http.createServer();
    server.listen(0, '127.0.0.1', () => {
      const port = server.address().port;
      server.on('request', handler(port));
      resolve(port);
    });
  });
}

const ports = [];
Promise.all([listen(), listen()]).then(([a, b]) => {
  ports.push(a, b);
  process.stdout.write(`listening ${a} ${b}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
