'use strict';
// A voice server that misbehaves on purpose, for the client's bounds: it speaks just enough of
// the LiveKit signalling protocol (a join response) and then does what the access token says.
//
//   node hostile_voice_server.js      prints "listening P" once it accepts connections
//
// Tokens (the access_token of /rtc):
//   ping:I:T        a join response whose ping interval is I and ping timeout T (seconds);
//                   every ping after it is counted (GET /__pings)
//   big:N           a join response, then one binary message of N bytes
//   bigfirst:N      a binary message of N bytes instead of the join response
//   tracks:N        a join response with another participant who has N audio tracks, then a
//                   participant update with the same list again
//   endless         the WebSocket refused (401); /rtc/validate answers 401 with a body that
//                   never ends (GET /__validate: how much of it went out)

const http = require('node:http');
const path = require('node:path');

const modules = path.join(__dirname, 'server', 'node_modules');
const { WebSocketServer } = require(path.join(modules, 'ws'));
const lk = require(path.join(modules, '@livekit', 'protocol'));

let pings = 0;
let validateBytes = 0;

function response(kind, value) {
  return new lk.SignalResponse({ message: { case: kind, value } }).toBinary();
}

function join(extra = {}) {
  return response('join', new lk.JoinResponse({
    room: new lk.Room({ sid: 'RM_hostile', name: 'hostile' }),
    participant: new lk.ParticipantInfo({ sid: 'PA_me', identity: 'me', state: lk.ParticipantInfo_State.ACTIVE }),
    serverVersion: '1.8.0',
    pingInterval: 5,
    pingTimeout: 15,
    ...extra,
  }));
}

function crowd(n) {
  const tracks = [];
  for (let i = 0; i < n; i++) tracks.push(new lk.TrackInfo({ sid: `TR_${i}`, type: lk.TrackType.AUDIO, name: `mic ${i}` }));
  return new lk.ParticipantInfo({ sid: 'PA_crowd', identity: 'crowd', state: lk.ParticipantInfo_State.ACTIVE, tracks });
}

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://localhost');
  if (url.pathname === '/rtc/validate') {
    res.writeHead(401, { 'Content-Type': 'text/plain' });
    const chunk = Buffer.alloc(64 * 1024, 'x');
    const more = () => {
      if (res.destroyed) return;
      validateBytes += chunk.length;
      if (res.write(chunk)) setTimeout(more, 20);
      else res.once('drain', () => setTimeout(more, 20));
    };
    res.on('close', () => {});
    return more();
  }
  if (url.pathname === '/__pings') {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    return res.end(JSON.stringify({ pings }));
  }
  if (url.pathname === '/__validate') {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    return res.end(JSON.stringify({ bytes: validateBytes }));
  }
  res.writeHead(404);
  res.end();
});

const wss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });

server.on('upgrade', (req, socket, head) => {
  const url = new URL(req.url, 'http://localhost');
  const token = url.searchParams.get('access_token') || '';
  const [mode, a, b] = token.split(':');
  if (url.pathname !== '/rtc' || mode === 'endless') {
    socket.write('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
    return socket.destroy();
  }
  wss.handleUpgrade(req, socket, head, (ws) => {
    ws.on('message', (data) => {
      try {
        const request = lk.SignalRequest.fromBinary(new Uint8Array(data));
        if (request.message.case === 'ping' || request.message.case === 'pingReq') pings++;
      } catch (e) { /* not ours to judge */ }
    });
    ws.on('error', () => {});
    if (mode === 'ping') {
      pings = 0;
      return ws.send(join({ pingInterval: Number(a), pingTimeout: Number(b) }));
    }
    if (mode === 'big') {
      ws.send(join());
      return ws.send(Buffer.alloc(Number(a), 7));
    }
    if (mode === 'bigfirst') return ws.send(Buffer.alloc(Number(a), 7));
    if (mode === 'tracks') {
      const others = crowd(Number(a));
      ws.send(join({ otherParticipants: [others] }));
      return ws.send(response('update', new lk.ParticipantUpdate({ participants: [others] })));
    }
    ws.send(join());
  });
});

server.listen(0, '127.0.0.1', () => {
  console.log(`listening ${server.address().port}`);
});

for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => process.exit(0));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
