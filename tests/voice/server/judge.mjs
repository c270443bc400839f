// The official LiveKit client for Node as a judge of our client and our test server: joins
// with a url and a token, optionally publishes a tone, and reports on stdout, one JSON object
// a line, what it hears from each remote participant (the loudest tone frequency and level of
// every 100 ms of audio, and each onset of sound after a pause with the moment its first
// 10 ms arrived), whose tracks it knows of and who speaks. Moments are milliseconds of the
// system's monotonic clock, the one std::chrono::steady_clock reads.
//
//   node judge.mjs --url ws://127.0.0.1:P --token T [--tone 660]
// Ends on "quit" on stdin, or when stdin closes.
import { AudioFrame, AudioSource, AudioStream, LocalAudioTrack, Room, RoomEvent, TrackKind, TrackPublishOptions, TrackSource } from '@livekit/rtc-node';

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const say = (o) => process.stdout.write(JSON.stringify(o) + '\n');

const RATE = 48000;
const FRAME = RATE / 100; // 10 ms

// The power of one frequency in a block of samples (Goertzel).
function power(samples, freq) {
  const k = (2 * Math.cos((2 * Math.PI * freq) / RATE));
  let s1 = 0, s2 = 0;
  for (const x of samples) { const s = x + k * s1 - s2; s2 = s1; s1 = s; }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

function loudestTone(samples) {
  let best = 0, bestPower = 0;
  for (let f = 200; f <= 1200; f += 20) {
    const p = power(samples, f);
    if (p > bestPower) { bestPower = p; best = f; }
  }
  return best;
}

const now = () => Number(process.hrtime.bigint() / 1000000n);

// An onset: a 10 ms frame louder than this after ONSET_PAUSE frames below it; told once the
// ONSET_LENGTH frames from it are in, with the tone they carry.
const ONSET_RMS = 0.02;
const ONSET_PAUSE = 20;
const ONSET_LENGTH = 5;

function rmsOf(samples) {
  let sum = 0;
  for (const v of samples) sum += v * v;
  return samples.length ? Math.sqrt(sum / samples.length) : 0;
}

async function listen(track, identity) {
  const stream = new AudioStream(track, RATE, 1);
  let block = [];
  let quiet = ONSET_PAUSE;
  let onset = null; // {at, samples}
  for await (const frame of stream) {
    const at = now();
    const samples = Array.from(frame.data, (v) => v / 32768);
    if (onset) {
      onset.samples.push(...samples);
      if (onset.samples.length >= ONSET_LENGTH * FRAME) {
        say({ event: 'onset', identity, at: onset.at, freq: loudestTone(onset.samples) });
        onset = null;
      }
    }
    if (rmsOf(samples) > ONSET_RMS) {
      if (quiet >= ONSET_PAUSE && !onset) onset = { at, samples };
      quiet = 0;
    } else {
      quiet++;
    }
    for (const v of samples) block.push(v);
    if (block.length < RATE / 10) continue;
    let sum = 0;
    for (const v of block) sum += v * v;
    const rms = Math.sqrt(sum / block.length);
    say({ event: 'heard', identity, rms: Number(rms.toFixed(4)), freq: rms > 0.005 ? loudestTone(block) : 0 });
    block = [];
  }
}

async function main() {
  const room = new Room();
  room.on(RoomEvent.TrackSubscribed, (track, pub, participant) => {
    if (track.kind !== TrackKind.KIND_AUDIO) return;
    say({ event: 'subscribed', identity: participant.identity, track: pub.sid });
    listen(track, participant.identity).catch((e) => say({ event: 'error', text: String(e) }));
  });
  room.on(RoomEvent.ActiveSpeakersChanged, (speakers) => say({ event: 'speakers', identities: speakers.map((s) => s.identity) }));
  room.on(RoomEvent.ParticipantConnected, (p) => say({ event: 'participant', identity: p.identity }));
  room.on(RoomEvent.TrackPublished, (pub, p) => say({ event: 'track', identity: p.identity, track: pub.sid }));
  room.on(RoomEvent.Disconnected, (reason) => say({ event: 'disconnected', reason }));
  await room.connect(arg('url'), arg('token'), { autoSubscribe: true, dynacast: false });
  say({ event: 'joined', identity: room.localParticipant.identity });
  for (const p of room.remoteParticipants.values()) {
    for (const pub of p.trackPublications.values()) say({ event: 'track', identity: p.identity, track: pub.sid });
  }

  const tone = Number(arg('tone', '0'));
  if (tone > 0) {
    const source = new AudioSource(RATE, 1);
    const track = LocalAudioTrack.createAudioTrack('judge-tone', source);
    const options = new TrackPublishOptions();
    options.source = TrackSource.SOURCE_MICROPHONE;
    await room.localParticipant.publishTrack(track, options);
    say({ event: 'published' });
    let n = 0;
    (async () => {
      for (;;) {
        const data = new Int16Array(FRAME);
        for (let i = 0; i < FRAME; i++, n++) data[i] = Math.round(0.3 * 32767 * Math.sin((2 * Math.PI * tone * n) / RATE));
        await source.captureFrame(new AudioFrame(data, RATE, 1, FRAME));
      }
    })().catch((e) => say({ event: 'error', text: String(e) }));
  }

  let quitting = false;
  const quit = async () => {
    if (quitting) return;
    quitting = true;
    await room.disconnect();
    process.exit(0);
  };
  process.stdin.on('data', (d) => { if (String(d).includes('quit')) quit(); });
  process.stdin.on('end', quit);
}

main().catch((e) => { say({ event: 'error', text: String(e && e.message ? e.message : e) }); process.exit(1); });
