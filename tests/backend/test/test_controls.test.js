'use strict';
// The controls the client tests drive the double with.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDouble, connect, sleep } = require('./helpers');

let double;
test.before(async () => {
  double = await startDouble();
});
test.after(() => double.close());

function scenario(name, fn) {
  test(name, async (t) => {
    await double.post('/__test/reset');
    await fn(t);
  });
}

async function enter(fields) {
  const session = await double.login(fields);
  return { session, client: await connect(double, session) };
}

scenario('seeded chat: ten thousand messages in order, before the live ones', async () => {
  const a = await enter({ nickname: 'علي' });
  const seeded = await double.post('/__test/room/seed-chat', { roomId: 1, count: 10000, senders: [a.session.id], kinds: ['text', 'text', 'image'], imageUrl: '/media/p.png' });
  assert.equal(seeded.data.count, 10000);
  await a.client.emit('chat:send', { body: 'حي' });
  const history = (await a.client.emit('chat:history', {})).data;
  assert.equal(history.length, 10001);
  assert.equal(history[0].body, 'رسالة 1');
  assert.equal(history[2].kind, 'image');
  assert.equal(history[10000].body, 'حي');
  const times = history.map((m) => m.created_at);
  assert.deepEqual([...times].sort(), times);
  await double.post('/__test/room/history-limit', { limit: 50 });
  const limited = (await a.client.emit('chat:history', {})).data;
  assert.deepEqual([limited.length, limited[49].body], [50, 'حي']);
});

scenario('seeded users are present without a socket and act through the controls', async () => {
  const a = await enter({ nickname: 'علي' });
  const made = (await double.post('/__test/room/users', {
    roomId: 1,
    users: [
      { nickname: 'ملكة', role: 'admin', vip_tier: 'queen', seatNo: 2, hand_raised_at: '2024-05-01T10:00:00.000Z', user_status: 'busy' },
      { nickname: 'ضيف', custom_avatar_url: '/media/a.png', text_muted: true },
    ],
    entrance: true,
  })).data;
  assert.equal(made.length, 2);
  await a.client.next('presence:refresh');
  const entry = await a.client.next('velora:entry');
  assert.equal(entry.nickname, 'ملكة');
  const users = (await a.client.emit('presence:list', {})).data.users;
  const queen = users.find((u) => u.id === made[0].id);
  assert.deepEqual([queen.vip_tier, queen.seat_no, queen.user_status, queen.hand_raised_at],
    ['queen', 2, 'busy', '2024-05-01T10:00:00.000Z']);
  assert.equal(users.find((u) => u.id === made[1].id).custom_avatar_url, '/media/a.png');

  const as = await double.post('/__test/room/as', { sessionId: made[0].id, event: 'chat:send', payload: { body: 'من ملكة', mentions: [a.session.id] } });
  assert.equal(as.data.ok, true);
  assert.equal((await a.client.next('chat:mention')).fromNickname, 'ملكة');
  const muted = await double.post('/__test/room/as', { sessionId: made[1].id, event: 'chat:send', payload: { body: 'x' } });
  assert.deepEqual(muted.data, { ok: false, error: 'تم منعك من الكتابة في الشات بواسطة الإدارة' });
  // Their token works for REST as well.
  assert.equal((await double.get('/voice/state', made[0].token)).status, 200);
});

scenario('bursts push N events a second for D seconds, each with its own id', async () => {
  const a = await enter({ nickname: 'علي' });
  const started = Date.now();
  const r = await double.post('/__test/burst', { event: 'user:warning', data: { message: 'تحذير' }, sessionId: a.session.id, perSecond: 100, seconds: 0.3 });
  assert.equal(r.data.total, 30);
  while (a.client.count('user:warning') < 30 && Date.now() - started < 3000) await sleep(20);
  const got = a.client.events.filter((e) => e.name === 'user:warning').map((e) => e.data);
  assert.equal(got.length, 30);
  assert.equal(new Set(got.map((d) => d.id)).size, 30);
  assert.ok(Date.now() - started >= 250, 'spread over the duration');
  assert.deepEqual((await double.get('/__test/burst')).data, []);

  await double.post('/__test/burst', { event: 'room:reaction', data: { emoji: '🔥' }, roomId: 1, perSecond: 10, seconds: 60 });
  assert.equal((await double.get('/__test/burst')).data.length, 1);
  await double.call('DELETE', '/__test/burst');
  const stopped = a.client.count('room:reaction');
  await sleep(250);
  assert.equal(a.client.count('room:reaction'), stopped);
});

scenario('a burst can put its fresh id under another key; a notice burst fills the room log', async () => {
  const a = await enter({ nickname: 'علي' });
  await double.post('/__test/burst', { event: 'user:warning', data: { message: 'تحذير' }, sessionId: a.session.id, perSecond: 100, seconds: 0.05, idKey: 'noticeId' });
  let started = Date.now();
  while (a.client.count('user:warning') < 5 && Date.now() - started < 3000) await sleep(20);
  const got = a.client.events.filter((e) => e.name === 'user:warning').map((e) => e.data);
  assert.equal(new Set(got.map((d) => d.noticeId)).size, 5);
  assert.ok(got.every((d) => d.id === undefined));

  await double.post('/__test/room/notice-burst', { sessionId: a.session.id, perSecond: 200, seconds: 0.05 });
  started = Date.now();
  while (a.client.count('chat:refresh') < 10 && Date.now() - started < 3000) await sleep(20);
  const log = (await a.client.emit('notifications:list', {})).data;
  assert.equal(log.length, 10);
  assert.ok(log.every((n) => n.kind === 'warning' && n.read_at === null));
  assert.equal(new Set(log.map((n) => n.id)).size, 10);
  assert.equal((await double.post('/__test/room/notice-burst', { sessionId: 'nobody', perSecond: 1, seconds: 1 })).status, 404);
});

scenario('a chat burst stores messages and tells the room each time', async () => {
  const a = await enter({ nickname: 'علي' });
  await double.post('/__test/room/chat-burst', { roomId: 1, perSecond: 200, seconds: 0.1 });
  const started = Date.now();
  while (a.client.count('chat:refresh') < 20 && Date.now() - started < 3000) await sleep(20);
  assert.equal((await a.client.emit('chat:history', {})).data.length, 20);
});

scenario('a room event can be made to fail, and what the client sent is on record', async () => {
  const a = await enter({ nickname: 'علي' });
  await double.post('/__test/room/fail', { event: 'chat:send', error: 'server busy', times: 1 });
  assert.deepEqual(await a.client.emit('chat:send', { body: 'أولى' }), { ok: false, error: 'server busy' });
  assert.equal((await a.client.emit('chat:send', { body: 'ثانية' })).ok, true);
  const sent = (await double.get(`/__test/room/events?event=chat:send&sessionId=${a.session.id}`)).data;
  assert.deepEqual(sent.map((e) => e.payload.body), ['أولى', 'ثانية']);
  // A refusal is a refusal: the failed send left nothing behind.
  assert.deepEqual((await a.client.emit('chat:history', {})).data.map((m) => m.body), ['ثانية']);
  await double.call('DELETE', '/__test/room/events');
  assert.deepEqual((await double.get('/__test/room/events')).data, []);
});

scenario('a reset stops what runs outside the state', async () => {
  const a = await enter({ nickname: 'علي' });
  await double.post('/__test/burst', { event: 'presence:refresh', roomId: 1, perSecond: 20, seconds: 30 });
  await double.post('/__test/client-ip', { ip: '10.1.1.1' });
  await double.post('/__test/reset');
  assert.deepEqual((await double.get('/__test/burst')).data, []);
  const fresh = await double.login({ nickname: 'جديد' });
  assert.equal(double.ctx.state.sessionByToken(fresh.token).ip, '127.0.0.1');
  a.client.close();
});

scenario('a timed ban can be made to run out now; a permanent one cannot', async () => {
  const master = await double.login({ type: 'member', nickname: 'master_ali', password: 'master-pass' });
  const v = await enter({ nickname: 'مؤقت' });
  const w = await enter({ nickname: 'دائم' });
  const as = (body) => double.post('/admin/sanction', body, master.token);
  assert.equal((await as({ sessionId: v.session.id, kind: 'nickname', reason: 'سبب', minutes: 15 })).status, 200);
  assert.equal((await as({ sessionId: w.session.id, kind: 'nickname', reason: 'سبب' })).status, 200);
  const [timed, forGood] = (await double.get('/__test/room/sanctions')).data;
  assert.equal((await double.post('/login', { roomId: 1, type: 'visitor', nickname: 'مؤقت' })).status, 403);
  assert.equal((await double.post('/__test/room/sanction-ends', { id: timed.id })).status, 200);
  assert.equal((await double.post('/login', { roomId: 1, type: 'visitor', nickname: 'مؤقت' })).status, 200);
  assert.equal((await double.post('/__test/room/sanction-ends', { id: forGood.id })).status, 404);
  assert.equal((await double.post('/login', { roomId: 1, type: 'visitor', nickname: 'دائم' })).status, 403);
});

scenario('held answers wait for their release, in the order the test lets them go', async () => {
  await double.post('/__test/override', { path: '/rooms', hold: 'second', times: 1 });
  await double.post('/__test/override', { path: '/rooms', hold: 'first', status: 200, body: '[]', times: 1 });
  const order = [];
  const first = double.get('/rooms').then((r) => order.push(['first', r.data.length]));
  while ((await double.get('/__test/requests')).data.length < 1) await sleep(5);
  const second = double.get('/rooms').then((r) => order.push(['second', r.data.length > 0]));
  while ((await double.get('/__test/requests')).data.length < 2) await sleep(5);
  await sleep(50);
  assert.deepEqual(order, []); // nothing goes out before its release
  await double.post('/__test/release', { hold: 'second' });
  await second;
  await double.post('/__test/release', { hold: 'first' });
  await first;
  assert.deepEqual(order, [['second', true], ['first', 0]]);
  // A released name lets later answers through at once; a reset sends out what is still held.
  await double.post('/__test/override', { path: '/rooms', hold: 'second', status: 200, body: '[1]', times: 1 });
  assert.deepEqual((await double.get('/rooms')).data, [1]);
  await double.post('/__test/override', { path: '/rooms', hold: 'never', status: 200, body: '[2]', times: 1 });
  const stuck = double.get('/rooms');
  while ((await double.get('/__test/requests')).data.length < 4) await sleep(5);
  await double.post('/__test/reset');
  assert.deepEqual((await stuck).data, [2]);
});

scenario('a held room event acts and answers only once released, as a server that froze', async () => {
  const a = await enter({ nickname: 'علي' });
  await double.post('/__test/socket', { hold: { 'chat:send': 'frozen' } });
  let answer = null;
  const sent = a.client.emit('chat:send', { body: 'متأخرة' }).then((r) => { answer = r; });
  while ((await double.get('/__test/room/events?event=chat:send')).data.length < 1) await sleep(5);
  // Other events go on; the held one has done nothing yet.
  assert.deepEqual((await a.client.emit('chat:history', {})).data, []);
  assert.equal(answer, null);
  await double.post('/__test/release', { hold: 'frozen' });
  await sent;
  assert.equal(answer.ok, true);
  assert.deepEqual((await a.client.emit('chat:history', {})).data.map((m) => m.body), ['متأخرة']);
  // Released, the name holds nothing back any more.
  assert.equal((await a.client.emit('chat:send', { body: 'عادية' })).ok, true);
  a.client.close();
});
