'use strict';
// The official Node Socket.IO client doing the same round trips as bench_socketio, for the
// ratio it prints. usage: node reference_client.js <url> <token> <bytes:count>...
// Prints one line per size: "<bytes> <cpu microseconds per round trip> <wall ms>".

const { io } = require('socket.io-client');

async function main() {
  const [url, token, ...runs] = process.argv.slice(2);
  const socket = io(url, { transports: ['websocket'], auth: { token }, reconnection: false });
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('connect_error', reject);
  });
  for (const run of runs) {
    const [bytes, count] = run.split(':').map(Number);
    const payload = { body: 'x'.repeat(bytes) };
    const roundTrip = async () => {
      const answer = await socket.timeout(30000).emitWithAck('echo', payload);
      if (!answer.ok || answer.data.body.length !== bytes) throw new Error('bad echo');
    };
    for (let i = 0; i < Math.max(3, count / 10); i++) await roundTrip(); // warm up
    const cpu = process.cpuUsage();
    const start = process.hrtime.bigint();
    for (let i = 0; i < count; i++) await roundTrip();
    const used = process.cpuUsage(cpu);
    const wallMs = Number(process.hrtime.bigint() - start) / 1e6;
    process.stdout.write(`${bytes} ${(used.user + used.system) / count} ${wallMs}\n`);
  }
  socket.close();
}

main().catch((e) => {
  process.stderr.write(`${e && e.stack ? e.stack : e}\n`);
  process.exit(1);
});
