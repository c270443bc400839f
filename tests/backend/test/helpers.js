'use strict';
// A double on a free port for one test file, and a small Socket.IO client (Engine.IO 4 over a
// WebSocket, text packets only) that records what the server pushes.

const WebSocket = require('ws');
const { start } = require('../server');

async function startDouble() {
  const ctx = await start({ port: 0, testMode: true });
  const url = `http://127.0.0.1:${ctx.port}`;
  return {
    ctx,
    url,
    async call(method, path, body, token) {
      const headers = { 'Content-Type': 'application/json' };
      if (token) headers.Authorization = `Bearer ${token}`;
      const res = await fetch(url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
      const text = await res.text();
      let data;
      try {
        data = JSON.parse(text);
      } catch (e) {
        data = text;
      }
      return { status: res.status, data };
    },
    post(path, body, token) {
      return this.call('POST', path, body === undefined ? {} : body, token);
    },
    get(path, token) {
      return this.call('GET', path, undefined, token);
    },
    async login(fields) {
      const r = await this.post('/login', { roomId: 1, type: 'visitor', ...fields });
      if (r.status !== 200) throw new Error(`login ${JSON.stringify(fields)}: ${JSON.stringify(r.data)}`);
      return r.data;
    },
    async close() {
      for (const [, socket] of ctx.io.of('/').sockets) socket.disconnect(true);
      ctx.io.close();
      await new Promise((resolve) => ctx.server.close(resolve));
    },
  };
}

class Client {
  constructor(url, token) {
    this.url = url;
    this.token = token;
    this.events = [];
    this.waiters = [];
    this.acks = new Map();
    this.nextAck = 1;
  }

  connect() {
    const ws = new WebSocket(`${this.url.replace('http', 'ws')}/socket.io/?EIO=4&transport=websocket`);
    this.ws = ws;
    return new Promise((resolve, reject) => {
      // A connection that goes away fails what still waits on it rather than leaving it
      // waiting for good.
      ws.on('close', (code, reason) => {
        this.closed = `the connection closed (${code} ${reason})`;
        reject(new Error(this.closed));
        for (const [, done] of this.acks) done(undefined, new Error(this.closed));
        this.acks.clear();
      });
      ws.on('message', (raw) => {
        const text = raw.toString();
        if (text[0] === '0') ws.send(`40${JSON.stringify({ token: this.token })}`);
        else if (text === '2') ws.send('3');
        else if (text.startsWith('40')) resolve(this);
        else if (text.startsWith('44')) reject(new Error(JSON.parse(text.slice(2)).message));
        else if (text.startsWith('42')) this.onEvent(JSON.parse(text.slice(2)));
        else if (text.startsWith('43')) {
          const m = /^43(\d+)(.*)$/s.exec(text);
          const done = this.acks.get(Number(m[1]));
          this.acks.delete(Number(m[1]));
          if (done) done(JSON.parse(m[2])[0]);
        }
      });
      ws.on('error', reject);
    });
  }

  onEvent([name, data]) {
    this.events.push({ name, data });
    this.waiters = this.waiters.filter((w) => {
      if (w.name !== name || !w.test(data)) return true;
      w.resolve(data);
      return false;
    });
  }

  // The event's acknowledgement: {ok, data} or {ok: false, error}.
  emit(name, payload = {}) {
    const id = this.nextAck++;
    return new Promise((resolve, reject) => {
      if (this.closed) return reject(new Error(`${name}: ${this.closed}`));
      this.acks.set(id, (reply, failure) => (failure ? reject(new Error(`${name}: ${failure.message}`)) : resolve(reply)));
      this.ws.send(`42${id}${JSON.stringify([name, payload])}`);
    });
  }

  // The data of the next push of `name` (already received ones count) that passes `test`.
  next(name, test = () => true, timeoutMs = 3000) {
    const seen = this.events.find((e) => e.name === name && test(e.data) && !e.taken);
    if (seen) {
      seen.taken = true;
      return Promise.resolve(seen.data);
    }
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${name} within ${timeoutMs} ms`)), timeoutMs);
      this.waiters.push({ name, test, resolve: (d) => { clearTimeout(timer); resolve(d); } });
    });
  }

  count(name) {
    return this.events.filter((e) => e.name === name).length;
  }

  clear() {
    this.events = [];
  }

  close() {
    if (this.ws) this.ws.close();
  }
}

async function connect(double, session) {
  return new Client(double.url, session.token).connect();
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = { startDouble, Client, connect, sleep };
