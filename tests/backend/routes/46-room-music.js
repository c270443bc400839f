'use strict';
// The room's shared music.
//   "music:broadcast" (staff only):
//     {action: "play", title, kind: "asset", src}   a built-in sound by name
//     {action: "play", title, kind: "url", src}     an http(s) address; a YouTube or SoundCloud
//                                                   link is resolved first (after a short delay)
//                                                   into a generated tone served here, marked
//                                                   "fromYtDlp"
//     {action: "play", title, kind: "bytes", base64}   a local file, at most 10,485,760 bytes
//     {action: "pause"}
//   Each is pushed to the whole room, the sender too, as "music:sync" with the room's state
//   {playing, paused, id, djId, djNickname, title, kind, src, base64?, fromYtDlp}; the id grows
//   with every start. "music:current" answers that state ({playing: false} before any).
//   GET /media/music/<n>.wav serves the tone a resolved link points at.

const { Refusal, isStaff } = require('../lib/room_rules');
const room = require('../lib/room');
const media = require('../lib/media');
const { onRoomEvent } = require('../lib/room_socket');
const { TEXTS } = require('../lib/texts');
const { sendBytes } = require('../lib/ranged');

const { isMap } = room;
const MAX_BYTES = 10485760;
const STREAMING = /youtube\.com|youtu\.be|soundcloud\.com/i;

function refuse(status, text) {
  throw new Refusal(status, text);
}

// A mono 16-bit sine tone as a WAV file.
function tone(seconds, hz = 440, rate = 22050) {
  const samples = Math.max(1, Math.round(seconds * rate));
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write('RIFF', 0, 'latin1');
  wav.writeUInt32LE(36 + samples * 2, 4);
  wav.write('WAVEfmt ', 8, 'latin1');
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20); // PCM
  wav.writeUInt16LE(1, 22); // mono
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36, 'latin1');
  wav.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++)
    wav.writeInt16LE(Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * 0.4 * 32767), 44 + i * 2);
  return wav;
}

function textOf(value, max) {
  return typeof value === 'string' && value.length <= max ? value : null;
}

function broadcast(ctx, me, state) {
  ctx.state.roomMusic.set(String(me.roomId), state);
  room.pushToRoom(ctx, me.roomId, 'music:sync', state);
  return state;
}

function base(socket) {
  const host = socket && socket.handshake && socket.handshake.headers && socket.handshake.headers.host;
  return host ? `http://${host}` : '';
}

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function play(ctx, me, payload, socket) {
  const title = payload.title === undefined || payload.title === null ? 'TILMO Music' : textOf(payload.title, 300);
  if (title === null) refuse(400, TEXTS.badRequest);
  const state = {
    playing: true, paused: false, djId: me.id, djNickname: me.nickname, title, kind: payload.kind, src: '',
    fromYtDlp: false,
  };
  if (payload.kind === 'bytes') {
    const bytes = media.decodeBase64(payload.base64);
    if (!bytes || bytes.length === 0) refuse(400, TEXTS.badMusicSource);
    if (bytes.length > MAX_BYTES) refuse(413, TEXTS.musicTooLarge);
    state.base64 = payload.base64;
  } else if (payload.kind === 'url') {
    const src = textOf(payload.src, 2000);
    if (!src || !/^https?:\/\/\S+$/i.test(src.trim())) refuse(400, TEXTS.badMusicSource);
    state.src = src.trim();
    if (STREAMING.test(state.src)) {
      const control = ctx.state.musicControl;
      const asked = ctx.state.roomMusic.get(String(me.roomId));
      if (control.resolveDelayMs > 0) await wait(control.resolveDelayMs);
      if (control.resolveError) refuse(502, control.resolveError);
      // Another start while this one resolved wins.
      if (ctx.state.roomMusic.get(String(me.roomId)) !== asked) return { superseded: true };
      state.id = room.nextId(ctx, 'music');
      state.src = `${base(socket)}/media/music/${state.id}.wav`;
      state.fromYtDlp = true;
      return broadcast(ctx, me, state);
    }
  } else if (payload.kind === 'asset') {
    const src = textOf(payload.src, 200);
    // A built-in sound's name, never a path.
    if (!src || !src.trim() || /[\\/]|\.\./.test(src)) refuse(400, TEXTS.badMusicSource);
    state.src = src;
  } else {
    refuse(400, TEXTS.badMusicKind);
  }
  state.id = room.nextId(ctx, 'music');
  return broadcast(ctx, me, state);
}

function rest(app, ctx) {
  app.get('/media/music/:file', (req, res) => {
    const m = /^(\d+)\.wav$/.exec(req.params.file);
    if (!m) return res.status(404).json({ error: TEXTS.mediaNotFound });
    res.set('Cache-Control', 'no-store');
    sendBytes(req, res, tone(ctx.state.musicControl.toneSeconds), 'audio/wav');
  });
}

function setup(ctx) {
  // How the double answers a streaming-site link (test controls change it).
  ctx.state.define('musicControl', () => ({ resolveDelayMs: 300, resolveError: null, toneSeconds: 3 }));

  onRoomEvent(ctx, 'music:broadcast', async (payload, me, socket) => {
    if (!isStaff(me)) refuse(403, TEXTS.permissionDenied);
    if (!isMap(payload)) refuse(400, TEXTS.badRequest);
    if (payload.action === 'pause') {
      const current = ctx.state.roomMusic.get(String(me.roomId)) || {};
      const { base64, ...rest } = current;
      return broadcast(ctx, me, { ...rest, playing: false, paused: true, djId: me.id, djNickname: me.nickname });
    }
    if (payload.action !== 'play') refuse(400, TEXTS.badMusicAction);
    const state = await play(ctx, me, payload, socket);
    // The acknowledgement only says that it went out; the state itself is in "music:sync".
    return { id: state.id === undefined ? null : state.id };
  });

  onRoomEvent(ctx, 'music:current', (payload, me) => ctx.state.roomMusic.get(String(me.roomId)) || { playing: false });
}

module.exports = { rest, setup, tone };
