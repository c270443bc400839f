'use strict';
// Reactions, contests, entrances and the shared music as the room's clients see them.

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
const visitor = (nickname = `زائر-${Math.random()}`) => enter({ nickname });
const admin = () => enter({ type: 'member', nickname: 'sara_admin', password: 'admin-pass' });
const plainAdmin = () => enter({ type: 'member', nickname: 'member_omar', password: 'member-pass' });

scenario('a reaction goes to the whole room, the sender too, with its client id', async () => {
  const vip = await admin();
  const v = await visitor();
  assert.equal((await vip.client.emit('room:reaction', { emoji: '🔥', clientId: 'loc_1' })).ok, true);
  for (const c of [vip.client, v.client]) {
    const r = await c.next('room:reaction');
    assert.deepEqual({ emoji: r.emoji, clientId: r.clientId, nickname: r.nickname, vipTier: r.vipTier },
      { emoji: '🔥', clientId: 'loc_1', nickname: 'sara_admin', vipTier: 'queen' });
    assert.match(r.id, /^rx_/);
  }
  assert.deepEqual(await v.client.emit('room:reaction', { emoji: '' }), { ok: false, error: 'الريأكشن غير صالح' });
  assert.deepEqual(await v.client.emit('room:reaction', { emoji: 'x'.repeat(33) }), { ok: false, error: 'الريأكشن غير صالح' });
});

scenario('a contest from start to winner to end, pushed and in presence', async () => {
  const s = await plainAdmin();
  const v = await visitor();
  assert.deepEqual(await v.client.emit('contest:start', { mode: 'quiz', title: 'س', prize: '', seconds: 60 }),
    { ok: false, error: 'permission denied' });
  const started = await s.client.emit('contest:start', { mode: 'raffle', title: '  سحب الليلة ', prize: ' تاج ', seconds: 60 });
  assert.equal(started.ok, true);
  const update = await v.client.next('contest:update');
  assert.deepEqual({ active: update.active, mode: update.mode, title: update.title, prize: update.prize, seconds: update.seconds },
    { active: true, mode: 'raffle', title: 'سحب الليلة', prize: 'تاج', seconds: 60 });
  assert.equal((await v.client.emit('presence:list', {})).data.contest.title, 'سحب الليلة');
  await s.client.emit('contest:start', { mode: 'quiz', title: 'سؤال', prize: '   ', seconds: 30 });
  const noPrize = await v.client.next('contest:update', (d) => d && d.title === 'سؤال');
  assert.equal('prize' in noPrize, false);

  await s.client.emit('contest:win', { winnerNickname: 'منى', winnerRole: 'visitor' });
  const won = await v.client.next('contest:update', (d) => d && d.winnerNickname !== undefined);
  assert.deepEqual([won.winnerNickname, won.winnerRole, won.active], ['منى', 'visitor', true]);

  await s.client.emit('contest:end', {});
  assert.equal(await v.client.next('contest:update', (d) => d === null), null);
  assert.equal((await v.client.emit('presence:list', {})).data.contest, null);
  assert.deepEqual(await s.client.emit('contest:win', { winnerNickname: 'منى' }), { ok: false, error: 'لا توجد مسابقة جارية' });
});

scenario('contest requests are checked', async (t) => {
  const s = await plainAdmin();
  const cases = [
    [{ mode: 'poll', title: 'x', seconds: 60 }, 'نوع المسابقة غير صالح'],
    [{ mode: 'quiz', title: '   ', seconds: 60 }, 'عنوان المسابقة مطلوب'],
    [{ mode: 'quiz', title: 'x', seconds: 60.5 }, 'مدة المسابقة غير صالحة'],
    [{ mode: 'quiz', title: 'x', seconds: '60' }, 'مدة المسابقة غير صالحة'],
  ];
  for (const [payload, error] of cases)
    await t.test(JSON.stringify(payload), async () => assert.deepEqual(await s.client.emit('contest:start', payload), { ok: false, error }));
});

scenario('a contest whose time is up is marked and waits for staff', async () => {
  const s = await plainAdmin();
  await s.client.emit('contest:start', { mode: 'quiz', title: 'x', seconds: 5 });
  await double.post('/__test/room/contest-time-up', { roomId: 1 });
  const up = await s.client.next('contest:update', (d) => d && d.time_up === true);
  assert.equal(up.active, true);
  assert.equal((await s.client.emit('contest:win', { winnerNickname: 'منى' })).ok, true);
});

scenario('entrances: VIP tiers and senior staff, once per session; plain visitors none', async () => {
  const watcher = await visitor();
  await visitor();
  await enter({ type: 'member', nickname: 'khaled_mm', password: 'male-master-pass' });
  const vip = await admin();
  await sleep(100);
  const entries = watcher.client.events.filter((e) => e.name === 'velora:entry').map((e) => e.data);
  assert.deepEqual(entries.map((e) => [e.nickname, e.role, e.vipTier]),
    [['khaled_mm', 'male_master', 'none'], ['sara_admin', 'admin', 'queen']]);
  assert.deepEqual(Object.keys(entries[1]).sort(), ['accountId', 'avatar', 'customAvatarUrl', 'id', 'nickname', 'role', 'vipTier']);
  // A second socket of the same session is no new arrival.
  await connect(double, vip.session);
  await sleep(100);
  assert.equal(watcher.client.count('velora:entry'), 2);
});

scenario('shared music: assets, plain links and files go to everyone with a growing id', async () => {
  const dj = await plainAdmin();
  const v = await visitor();
  assert.deepEqual(await v.client.emit('music:broadcast', { action: 'play', title: 'x', kind: 'asset', src: 'a.wav' }),
    { ok: false, error: 'permission denied' });
  await dj.client.emit('music:broadcast', { action: 'play', title: 'Theme', kind: 'asset', src: 'velora_owner.wav' });
  const first = await v.client.next('music:sync');
  assert.deepEqual({ ...first, id: undefined },
    { playing: true, paused: false, djId: dj.session.id, djNickname: 'member_omar', title: 'Theme', kind: 'asset',
      src: 'velora_owner.wav', fromYtDlp: false, id: undefined });
  assert.equal((await dj.client.next('music:sync')).id, first.id);

  await dj.client.emit('music:broadcast', { action: 'play', title: 'Link', kind: 'url', src: 'https://cdn.example/a.mp3' });
  const link = await v.client.next('music:sync', (d) => d.title === 'Link');
  assert.equal(link.id, first.id + 1);
  assert.equal(link.src, 'https://cdn.example/a.mp3');

  const file = Buffer.alloc(10485760, 1).toString('base64');
  await dj.client.emit('music:broadcast', { action: 'play', title: 'File', kind: 'bytes', base64: file });
  assert.equal((await v.client.next('music:sync', (d) => d.title === 'File')).base64, file);
  const late = await visitor();
  assert.equal((await late.client.emit('music:current', {})).data.title, 'File');

  await dj.client.emit('music:broadcast', { action: 'pause' });
  const paused = await v.client.next('music:sync', (d) => d.playing === false);
  assert.deepEqual([paused.paused, paused.title, paused.base64], [true, 'File', undefined]);
});

scenario('music requests are checked', async (t) => {
  const dj = await plainAdmin();
  const cases = [
    [{ action: 'stop' }, 'أمر الموسيقى غير معروف'],
    [{ action: 'play', kind: 'file', src: 'C:\\a.mp3' }, 'نوع الصوت غير مدعوم للبث'],
    [{ action: 'play', kind: 'asset', src: '../secret' }, 'مصدر الصوت غير صالح'],
    [{ action: 'play', kind: 'url', src: 'file:///etc/passwd' }, 'مصدر الصوت غير صالح'],
    [{ action: 'play', kind: 'bytes', base64: Buffer.alloc(10485761).toString('base64') }, 'الملف أكبر من 10 ميجا، لا يمكن بثه للغرفة'],
    [{ action: 'play', kind: 'bytes', base64: '%%%' }, 'مصدر الصوت غير صالح'],
  ];
  for (const [payload, error] of cases)
    await t.test(JSON.stringify(payload).slice(0, 60), async () =>
      assert.deepEqual(await dj.client.emit('music:broadcast', payload), { ok: false, error }));
});

scenario('a streaming-site link is resolved into a tone this server serves', async () => {
  await double.post('/__test/music', { resolveDelayMs: 50, toneSeconds: 1 });
  const dj = await plainAdmin();
  const v = await visitor();
  const ack = await dj.client.emit('music:broadcast', { action: 'play', title: 'Song', kind: 'url', src: 'https://YOUTU.BE/abc' });
  assert.equal(ack.ok, true);
  const state = await v.client.next('music:sync');
  assert.equal(state.fromYtDlp, true);
  assert.equal(state.djId, dj.session.id);
  assert.match(state.src, /^http:\/\/127\.0\.0\.1:\d+\/media\/music\/\d+\.wav$/);
  const wav = Buffer.from(await (await fetch(state.src)).arrayBuffer());
  assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
  assert.equal(wav.length, 44 + 22050 * 2);

  await double.post('/__test/music', { resolveError: 'تعذر تجهيز الصوت من الرابط' });
  assert.deepEqual(await dj.client.emit('music:broadcast', { action: 'play', kind: 'url', src: 'https://soundcloud.com/x' }),
    { ok: false, error: 'تعذر تجهيز الصوت من الرابط' });
});
