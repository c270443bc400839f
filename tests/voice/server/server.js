'use strict';
// A LiveKit-speaking media server for tests: the signalling protocol over WebSocket with the
// protobuf messages of @livekit/protocol, WebRTC through werift, each published Opus track
// forwarded to every other participant, speakers computed from the audio-level header
// extension. Loopback only.
//
//   node server.js --port P --key K --secret S
// prints "voice-server listening on P" once it accepts connections.

const http = require('node:http');
const crypto = require('node:crypto');
const { WebSocketServer } = require('ws');
const lk = require('@livekit/protocol');
const { TokenVerifier } = require('livekit-server-sdk');
const {
  RTCPeerConnection, RTCRtpCodecParameters, MediaStream, MediaStreamTrack, useSdesMid, useAudioLevelIndication,
} = require('werift');

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}

const port = Number(arg('port', '7880'));
const verifier = new TokenVerifier(arg('key', 'devkey'), arg('secret', 'devsecret'));
const verbose = process.env.TILMO_VOICE_SERVER_LOG === '1';
const log = (...a) => { if (verbose) console.error('[voice-server]', ...a); };

const SPEAKER_TICK_MS = 100;
// A participant counts as speaking while a packet louder than this (dBov, 0 loudest) came in
// within the last SPEAKER_HOLD_MS.
const SPEAKING_DBOV = 50;
const SPEAKER_HOLD_MS = 400;
// A participant whose connection dropped can resume within this time.
const RESUME_GRACE_MS = 15000;

const rooms = new Map(); // room name -> Room

// What became of a published track's packets, all and loud ones (/__test/stats): received, and
// for each other participant sent on, or held back for want of a subscription ("unrouted"), for
// an unsubscription, or until the subscriber's answer named the track ("unready").
const counter = () => ({ all: 0, loud: 0 });
const count = (c, loud) => { c.all++; if (loud) c.loud++; };
function trackCounters() {
  const byListener = new Map();
  return {
    received: counter(),
    byListener,
    to(identity) {
      let c = byListener.get(identity);
      if (!c) byListener.set(identity, c = { sent: counter(), unrouted: counter(), unsubscribed: counter(), unready: counter() });
      return c;
    },
  };
}

// Tests: the subscriber answers of an identity kept back until let go (/__test/hold-answers).
const heldAnswers = new Map(); // identity -> [handle an answer]

// Tests: STUN and TURN servers handed out in join replies once switched on (/__test/ice), both
// ours on loopback, noting what clients ask of them. The TURN side only ever asks for
// credentials, so no relay is made; what counts is the name a client came back with.
const dgram = require('node:dgram');
const STUN_COOKIE = 0x2112a442;
const ice = {
  on: false, bindings: 0, allocations: [], // [{port, username}]
  username: 'tilmo:turn/user+1', credential: 'p@ss:w/rd=+', stun: null, turn: null,
};

function stunAttributes(msg) {
  const attrs = new Map();
  for (let at = 20; at + 4 <= msg.length;) {
    const type = msg.readUInt16BE(at);
    const len = msg.readUInt16BE(at + 2);
    attrs.set(type, msg.subarray(at + 4, at + 4 + len));
    at += 4 + len + ((4 - (len % 4)) % 4);
  }
  return attrs;
}

function stunMessage(type, transaction, attrs) {
  const body = Buffer.concat(attrs.map(([t, v]) => {
    const head = Buffer.alloc(4);
    head.writeUInt16BE(t, 0);
    head.writeUInt16BE(v.length, 2);
    return Buffer.concat([head, v, Buffer.alloc((4 - (v.length % 4)) % 4)]);
  }));
  const head = Buffer.alloc(20);
  head.writeUInt16BE(type, 0);
  head.writeUInt16BE(body.length, 2);
  head.writeUInt32BE(STUN_COOKIE, 4);
  transaction.copy(head, 8);
  return Buffer.concat([head, body]);
}

function startIceListeners() {
  const udp = (onRequest) => {
    const socket = dgram.createSocket('udp4');
    socket.on('message', (msg, from) => {
      if (msg.length >= 20 && msg.readUInt32BE(4) === STUN_COOKIE) onRequest(socket, msg, from);
    });
    bound.push(new Promise((resolve) => socket.bind(0, '127.0.0.1', resolve)));
    return socket;
  };
  const bound = [];
  ice.stun = udp((socket, msg, from) => {
    if (msg.readUInt16BE(0) !== 0x0001) return; // binding request
    ice.bindings++;
    const mapped = Buffer.alloc(8);
    mapped.writeUInt8(1, 1);
    mapped.writeUInt16BE(from.port ^ (STUN_COOKIE >>> 16), 2);
    const [a, b, c, d] = from.address.split('.').map(Number);
    mapped.writeUInt32BE((((a << 24) | (b << 16) | (c << 8) | d) ^ STUN_COOKIE) >>> 0, 4);
    socket.send(stunMessage(0x0101, msg.subarray(8, 20), [[0x0020, mapped]]), from.port, from.address);
  });
  ice.turn = udp((socket, msg, from) => {
    if (msg.readUInt16BE(0) !== 0x0003) return; // allocate request
    const username = stunAttributes(msg).get(0x0006);
    if (username) {
      ice.allocations.push({ port: from.port, username: username.toString('utf8') });
      return;
    }
    // 401 with a realm and a nonce: the client comes back with its user name.
    const error = Buffer.concat([Buffer.from([0, 0, 4, 1]), Buffer.from('Unauthorized')]);
    socket.send(stunMessage(0x0113, msg.subarray(8, 20), [
      [0x0009, error], [0x0014, Buffer.from('tilmo')], [0x0015, Buffer.from('nonce-1')],
    ]), from.port, from.address);
  });
  return Promise.all(bound);
}

function iceServers() {
  if (!ice.on) return [];
  return [
    new lk.ICEServer({ urls: [`stun:127.0.0.1:${ice.stun.address().port}`] }),
    new lk.ICEServer({
      urls: [`turn:127.0.0.1:${ice.turn.address().port}?transport=udp`], username: ice.username, credential: ice.credential,
    }),
  ];
}

// Only loopback candidates leave this server.
const loopbackOnly = (sdp) => sdp.split('\r\n').filter((l) => !l.startsWith('a=candidate:') || / 127\.0\.0\.1 /.test(l)).join('\r\n');

const newSid = (prefix) => prefix + crypto.randomBytes(6).toString('hex');

function peerConfig() {
  return {
    codecs: {
      audio: [new RTCRtpCodecParameters({ mimeType: 'audio/opus', clockRate: 48000, channels: 2, payloadType: 111 })],
    },
    headerExtensions: { audio: [useSdesMid(), useAudioLevelIndication()] },
    iceUseIpv6: false,
    iceInterfaceAddresses: { udp4: '127.0.0.1' },
    iceAdditionalHostAddresses: ['127.0.0.1'],
  };
}

class Room {
  constructor(name) {
    this.name = name;
    this.sid = newSid('RM_');
    this.participants = new Map(); // sid -> Participant
    this.lastSpeakers = '';
    this.timer = setInterval(() => this.tickSpeakers(), SPEAKER_TICK_MS);
  }

  info() {
    return new lk.Room({ sid: this.sid, name: this.name, numParticipants: this.participants.size });
  }

  others(p) {
    return [...this.participants.values()].filter((o) => o !== p && o.active);
  }

  broadcastUpdate(p) {
    for (const o of this.others(p)) o.send('update', new lk.ParticipantUpdate({ participants: [p.info()] }));
  }

  tickSpeakers() {
    const now = Date.now();
    const speakers = [];
    for (const p of this.participants.values()) {
      if (!p.active) continue;
      let loudest = 127;
      for (const t of p.tracks.values()) {
        if (t.muted || now - t.lastLoudAt > SPEAKER_HOLD_MS) continue;
        loudest = Math.min(loudest, t.loudestRecent);
      }
      if (loudest <= SPEAKING_DBOV) speakers.push({ p, level: 1 - loudest / 127 });
    }
    const key = speakers.map((s) => s.p.sid).sort().join(',');
    if (key === this.lastSpeakers) return;
    // Those who stopped go out as inactive, as LiveKit does.
    const previous = this.lastSpeakers ? this.lastSpeakers.split(',') : [];
    this.lastSpeakers = key;
    const infos = speakers.map((s) => new lk.SpeakerInfo({ sid: s.p.sid, level: s.level, active: true }));
    for (const sid of previous) {
      if (!speakers.some((s) => s.p.sid === sid)) infos.push(new lk.SpeakerInfo({ sid, level: 0, active: false }));
    }
    for (const p of this.participants.values()) {
      if (p.active) p.send('speakersChanged', new lk.SpeakersChanged({ speakers: infos }));
    }
  }

  remove(p) {
    this.participants.delete(p.sid);
    p.state = lk.ParticipantInfo_State.DISCONNECTED;
    for (const o of this.others(p)) o.dropPublisher(p);
    this.broadcastUpdate(p);
    if (this.participants.size === 0) {
      clearInterval(this.timer);
      rooms.delete(this.name);
    }
  }
}

class Participant {
  constructor(room, identity, name, autoSubscribe) {
    this.room = room;
    this.sid = newSid('PA_');
    this.identity = identity;
    this.name = name;
    this.autoSubscribe = autoSubscribe;
    this.state = lk.ParticipantInfo_State.JOINED;
    this.joinedAt = Date.now();
    this.tracks = new Map(); // track sid -> published track
    this.pendingTracks = new Map(); // cid -> track sid, waiting for the offer that carries it
    this.forwards = new Map(); // `${publisher sid}/${track sid}` -> {track, subscribed}
    this.ws = null;
    this.active = true;
    this.closeTimer = null;
    this.publisher = this.makePeer(lk.SignalTarget.PUBLISHER);
    this.subscriber = this.makePeer(lk.SignalTarget.SUBSCRIBER);
    this.roundOut = null; // the subscriber offer waiting for its answer
    this.nextRound = null; // what the next subscriber offer will settle
  }

  makePeer(target) {
    const pc = new RTCPeerConnection(peerConfig());
    pc.onIceCandidate.subscribe((c) => {
      if (!c) return;
      const init = c.toJSON();
      if (!/ 127\.0\.0\.1 /.test(init.candidate)) return;
      this.send('trickle', new lk.TrickleRequest({ candidateInit: JSON.stringify(init), target }));
    });
    pc.connectionStateChange.subscribe((s) => log(this.identity, target === 0 ? 'publisher' : 'subscriber', s));
    if (target === lk.SignalTarget.PUBLISHER) pc.onTrack.subscribe((track) => this.onPublishedTrack(pc, track));
    // Data channels of the client's publisher connection are accepted and left alone.
    pc.onDataChannel.subscribe(() => {});
    return pc;
  }

  info() {
    return new lk.ParticipantInfo({
      sid: this.sid,
      identity: this.identity,
      name: this.name,
      state: this.state,
      joinedAt: BigInt(Math.floor(this.joinedAt / 1000)),
      joinedAtMs: BigInt(this.joinedAt),
      isPublisher: this.tracks.size > 0,
      tracks: [...this.tracks.values()].filter((t) => t.bound).map((t) => t.info),
      permission: new lk.ParticipantPermission({ canSubscribe: true, canPublish: true, canPublishData: true }),
    });
  }

  send(kind, value) {
    if (!this.ws || this.ws.readyState !== 1) return;
    const message = new lk.SignalResponse({ message: { case: kind, value } });
    this.ws.send(message.toBinary());
  }

  async onSignal(req) {
    const { case: kind, value } = req.message;
    switch (kind) {
      case 'offer': return this.onPublisherOffer(value);
      case 'answer': {
        const held = heldAnswers.get(this.identity);
        if (held) return void held.push(() => this.onSubscriberAnswer(value));
        return this.onSubscriberAnswer(value);
      }
      case 'trickle': {
        const pc = value.target === lk.SignalTarget.SUBSCRIBER ? this.subscriber : this.publisher;
        try { await pc.addIceCandidate(JSON.parse(value.candidateInit)); } catch (e) { log('candidate', e.message); }
        return;
      }
      case 'addTrack': return this.onAddTrack(value);
      case 'mute': return this.onMute(value);
      case 'subscription': return this.onSubscription(value);
      case 'leave': this.active = false; this.ws.close(); this.close(); return;
      case 'ping': return this.send('pong', value);
      case 'pingReq': return this.send('pongResp', new lk.Pong({ lastPingTimestamp: value.timestamp, timestamp: BigInt(Date.now()) }));
      case 'syncState': return;
      default: log('ignored request', kind);
    }
  }

  onAddTrack(req) {
    if (req.type !== lk.TrackType.AUDIO) return;
    const sid = newSid('TR_');
    const info = new lk.TrackInfo({
      sid, type: lk.TrackType.AUDIO, name: req.name, muted: req.muted, source: req.source,
      mimeType: 'audio/opus', stereo: req.stereo, disableDtx: req.disableDtx,
    });
    this.tracks.set(sid, {
      info, cid: req.cid, bound: false, muted: req.muted, lastLoudAt: 0, loudestRecent: 127, remote: null,
      ...trackCounters(),
    });
    this.pendingTracks.set(req.cid, sid);
    this.send('trackPublished', new lk.TrackPublishedResponse({ cid: req.cid, track: info }));
  }

  async onPublisherOffer(desc) {
    // Which offered audio section carries which announced track: its msid's track id is the cid.
    this.midToCid = new Map();
    let mid = null;
    for (const line of desc.sdp.split(/\r?\n/)) {
      if (line.startsWith('m=')) mid = null;
      const m = /^a=mid:(.*)$/.exec(line);
      if (m) mid = m[1];
      const ms = /^a=msid:(\S+)\s+(\S+)/.exec(line);
      if (ms && mid !== null) this.midToCid.set(mid, ms[2]);
    }
    await this.publisher.setRemoteDescription({ type: 'offer', sdp: desc.sdp });
    const answer = await this.publisher.createAnswer();
    await this.publisher.setLocalDescription(answer);
    this.send('answer', new lk.SessionDescription({ type: 'answer', sdp: loopbackOnly(this.publisher.localDescription.sdp), id: desc.id }));
  }

  trackForMid(mid) {
    const cid = this.midToCid && this.midToCid.get(mid);
    if (cid && this.pendingTracks.has(cid)) {
      const sid = this.pendingTracks.get(cid);
      this.pendingTracks.delete(cid);
      return sid;
    }
    // A client that names no track in its offer: the oldest announced track not yet bound.
    const first = this.pendingTracks.entries().next();
    if (first.done) return null;
    this.pendingTracks.delete(first.value[0]);
    return first.value[1];
  }

  onPublishedTrack(pc, remote) {
    const transceiver = pc.getTransceivers().find((t) => t.receiver.track === remote || t.receiver.tracks?.includes(remote));
    const sid = this.trackForMid(transceiver ? transceiver.mid : null);
    if (!sid) { log('track without an announcement'); return; }
    const t = this.tracks.get(sid);
    t.bound = true;
    t.remote = remote;
    t.info.mid = transceiver ? transceiver.mid : '';
    remote.onReceiveRtp.subscribe((rtp, extensions) => {
      const level = extensions && extensions['urn:ietf:params:rtp-hdrext:ssrc-audio-level'];
      const dbov = level && typeof level.level === 'number' ? level.level : rtp.payload.length > 24 ? 20 : 127;
      const loud = dbov <= SPEAKING_DBOV;
      if (loud) {
        t.lastLoudAt = Date.now();
        t.loudestRecent = dbov;
      }
      count(t.received, loud);
      for (const o of this.room.others(this)) {
        const f = o.forwards.get(`${this.sid}/${sid}`);
        const counters = t.to(o.identity);
        if (!f) count(counters.unrouted, loud);
        else if (!f.subscribed) count(counters.unsubscribed, loud);
        else if (!f.ready) count(counters.unready, loud);
        else {
          f.track.writeRtp(rtp);
          count(counters.sent, loud);
        }
      }
    });
    log(this.identity, 'published', sid);
    this.room.broadcastUpdate(this);
    for (const o of this.room.others(this)) if (o.autoSubscribe) o.subscribeTo(this, sid);
  }

  onMute(req) {
    const t = this.tracks.get(req.sid);
    if (!t) return;
    t.muted = req.muted;
    t.info.muted = req.muted;
    this.room.broadcastUpdate(this);
  }

  onSubscription(req) {
    const sids = new Set(req.trackSids);
    for (const pt of req.participantTracks) for (const s of pt.trackSids) sids.add(s);
    for (const sid of sids) {
      const publisher = [...this.room.participants.values()].find((p) => p.tracks.has(sid));
      if (!publisher) continue;
      const key = `${publisher.sid}/${sid}`;
      if (req.subscribe) this.subscribeTo(publisher, sid);
      else if (this.forwards.has(key)) this.forwards.get(key).subscribed = false;
    }
  }

  subscribeTo(publisher, sid) {
    const key = `${publisher.sid}/${sid}`;
    const existing = this.forwards.get(key);
    if (existing) { existing.subscribed = true; return; }
    const track = new MediaStreamTrack({ kind: 'audio', id: sid });
    // The stream id names the publisher and the track, as clients expect.
    const sender = this.subscriber.addTrack(track, new MediaStream({ id: `${publisher.sid}|${sid}` }));
    const transceiver = this.subscriber.getTransceivers().find((t) => t.sender === sender);
    transceiver.setDirection('sendonly');
    const forward = { track, transceiver, subscribed: true, ready: false };
    this.forwards.set(key, forward);
    this.negotiateSubscriber().then(() => { forward.ready = true; });
  }

  dropPublisher(publisher) {
    for (const [key, f] of this.forwards) {
      if (!key.startsWith(publisher.sid + '/')) continue;
      f.subscribed = false;
      f.track.stop();
      this.forwards.delete(key);
    }
  }

  // Settles once an answer covers what was added to the subscriber connection until now. An
  // offer carries only the tracks added before it: those added while it is out wait for the
  // next round, since the client knows nothing of them until then.
  negotiateSubscriber() {
    if (!this.nextRound) {
      const round = {};
      round.answered = new Promise((resolve) => { round.resolve = resolve; });
      this.nextRound = round;
    }
    const { answered } = this.nextRound;
    if (!this.roundOut) this.offerRound();
    return answered;
  }

  offerRound() {
    this.roundOut = this.nextRound;
    this.nextRound = null;
    (async () => {
      const offer = await this.subscriber.createOffer();
      await this.subscriber.setLocalDescription(offer);
      this.send('offer', new lk.SessionDescription({ type: 'offer', sdp: loopbackOnly(this.subscriber.localDescription.sdp) }));
    })().catch((e) => log('subscriber offer', e.message));
  }

  async onSubscriberAnswer(desc) {
    await this.subscriber.setRemoteDescription({ type: 'answer', sdp: desc.sdp });
    const round = this.roundOut;
    this.roundOut = null;
    if (round) round.resolve();
    if (this.nextRound) this.offerRound();
  }

  join(ws) {
    this.ws = ws;
    const others = this.room.others(this).map((o) => o.info());
    this.send('join', new lk.JoinResponse({
      room: this.room.info(),
      participant: this.info(),
      otherParticipants: others,
      serverVersion: '1.8.0',
      subscriberPrimary: false,
      iceServers: iceServers(),
      pingTimeout: 15,
      pingInterval: 5,
      serverInfo: new lk.ServerInfo({ edition: lk.ServerInfo_Edition.Standard, version: '1.8.0', protocol: 15 }),
    }));
    this.room.broadcastUpdate(this);
    if (this.autoSubscribe) {
      for (const o of this.room.others(this)) for (const [sid, t] of o.tracks) if (t.bound) this.subscribeTo(o, sid);
    }
  }

  resume(ws) {
    clearTimeout(this.closeTimer);
    this.ws = ws;
    this.send('reconnect', new lk.ReconnectResponse({}));
  }

  close() {
    clearTimeout(this.closeTimer);
    this.publisher.close();
    this.subscriber.close();
    for (const f of this.forwards.values()) f.track.stop();
    this.room.remove(this);
  }
}

function refuse(socket, status, text) {
  socket.write(`HTTP/1.1 ${status}\r\nContent-Type: text/plain\r\nContent-Length: ${Buffer.byteLength(text)}\r\nConnection: close\r\n\r\n${text}`);
  socket.destroy();
}

const server = http.createServer((req, res) => {
  // The path clients use to check the server when a connection fails.
  if (req.url.startsWith('/rtc/validate')) {
    const token = new URL(req.url, 'http://localhost').searchParams.get('access_token') || '';
    verifier.verify(token).then(() => {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.end('success');
    }, (e) => {
      res.writeHead(401, { 'Content-Type': 'text/plain' });
      res.end(`invalid token: ${e.message}`);
    });
    return;
  }
  // Tests: ICE servers in join replies on or off (?on=1 / ?on=0), and what reached them.
  if (req.url.startsWith('/__test/ice')) {
    const on = new URL(req.url, 'http://localhost').searchParams.get('on');
    if (on !== null) {
      ice.on = on === '1';
      ice.bindings = 0;
      ice.allocations = [];
    }
    const listening = ice.on && !ice.stun ? startIceListeners() : Promise.resolve();
    listening.then(() => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ on: ice.on, bindings: ice.bindings, allocations: ice.allocations, username: ice.username }));
    });
    return;
  }
  // Tests: each published track's packet counters in a room (?room=R).
  if (req.url.startsWith('/__test/stats')) {
    const room = rooms.get(new URL(req.url, 'http://localhost').searchParams.get('room'));
    const tracks = [];
    for (const p of room ? room.participants.values() : []) {
      for (const [sid, t] of p.tracks) {
        tracks.push({ publisher: p.identity, sid, received: t.received, to: Object.fromEntries(t.byListener) });
      }
    }
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ tracks }));
    return;
  }
  // Tests: keep back an identity's subscriber answers (?identity=X&hold=1), handle the oldest
  // one kept (&next=1), or all of them and hold no more (&hold=0). Replies how many are held.
  if (req.url.startsWith('/__test/hold-answers')) {
    const q = new URL(req.url, 'http://localhost').searchParams;
    const identity = q.get('identity');
    if (q.get('hold') === '1' && !heldAnswers.has(identity)) heldAnswers.set(identity, []);
    const held = heldAnswers.get(identity) || [];
    if (q.get('next') === '1' && held.length) held.shift()();
    if (q.get('hold') === '0') {
      heldAnswers.delete(identity);
      while (held.length) held.shift()();
    }
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    res.end(String(held.length));
    return;
  }
  // Tests: cut one participant's signalling connection, its media left alone.
  if (req.url.startsWith('/__test/drop-signal')) {
    const identity = new URL(req.url, 'http://localhost').searchParams.get('identity');
    let dropped = 0;
    for (const room of rooms.values()) {
      for (const p of room.participants.values()) {
        if (p.identity === identity && p.ws) { p.ws.terminate(); dropped++; }
      }
    }
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    res.end(String(dropped));
    return;
  }
  res.writeHead(404);
  res.end();
});
const wss = new WebSocketServer({ noServer: true });

server.on('upgrade', async (req, socket, head) => {
  const url = new URL(req.url, 'http://localhost');
  if (url.pathname !== '/rtc') return refuse(socket, '404 Not Found', 'not found');
  let claims;
  try {
    const bearer = /^Bearer (.+)$/.exec(req.headers.authorization || '');
    claims = await verifier.verify(url.searchParams.get('access_token') || (bearer && bearer[1]) || '');
  } catch (e) {
    return refuse(socket, '401 Unauthorized', `invalid token: ${e.message}`);
  }
  const identity = claims.sub || claims.identity;
  const roomName = claims.video && claims.video.room;
  if (!identity || !roomName || !claims.video.roomJoin) return refuse(socket, '401 Unauthorized', 'token grants no room join');
  const resumeSid = url.searchParams.get('reconnect') === '1' ? url.searchParams.get('sid') : null;
  wss.handleUpgrade(req, socket, head, (ws) => {
    let room = rooms.get(roomName);
    let p;
    if (resumeSid) {
      p = room && room.participants.get(resumeSid);
      if (!p || p.identity !== identity) {
        // Not known here (a restarted server): the client has to join anew.
        const leave = new lk.SignalResponse({ message: { case: 'leave', value: new lk.LeaveRequest({
          canReconnect: true, reason: lk.DisconnectReason.STATE_MISMATCH, action: lk.LeaveRequest_Action.RECONNECT,
        }) } });
        ws.send(leave.toBinary());
        ws.close();
        return;
      }
      p.resume(ws);
    } else {
      if (!room) { room = new Room(roomName); rooms.set(roomName, room); }
      // The same identity joining again replaces its older self.
      for (const old of room.participants.values()) {
        if (old.identity !== identity) continue;
        old.send('leave', new lk.LeaveRequest({ reason: lk.DisconnectReason.DUPLICATE_IDENTITY, action: lk.LeaveRequest_Action.DISCONNECT }));
        old.active = false;
        if (old.ws) old.ws.close();
        old.close();
      }
      p = new Participant(room, identity, claims.name || identity, url.searchParams.get('auto_subscribe') !== '0');
      room.participants.set(p.sid, p);
      p.join(ws);
    }
    log(identity, resumeSid ? 'resumed' : 'joined', roomName);
    const self = p;
    ws.on('message', (data) => {
      let req;
      try { req = lk.SignalRequest.fromBinary(new Uint8Array(data)); } catch (e) { log('bad request', e.message); return; }
      if (self.ws !== ws) return;
      self.onSignal(req).catch((e) => log('signal', req.message.case, e.message));
    });
    ws.on('close', () => {
      if (self.ws !== ws || !self.active) return;
      self.ws = null;
      self.closeTimer = setTimeout(() => { self.active = false; self.close(); }, RESUME_GRACE_MS);
    });
  });
});

server.listen(port, '127.0.0.1', () => {
  console.log(`voice-server listening on ${server.address().port}`);
});

for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => process.exit(0));
