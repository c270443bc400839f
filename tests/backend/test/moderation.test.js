'use strict';
// Staff actions on users: rank and permission on the server, their effects, kicks and bans.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDouble, connect } = require('./helpers');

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

const ACCOUNTS = {
  owner: ['tilmo_owner', 'owner-pass'],
  master: ['master_ali', 'master-pass'],
  male_master: ['khaled_mm', 'male-master-pass'],
  female_master: ['noor_fm', 'female-master-pass'],
  super_admin: ['yousef_super', 'super-pass'],
  admin: ['sara_admin', 'admin-pass'],
  admin2: ['member_omar', 'member-pass'],
};

async function enter(who, room = 1) {
  let session;
  if (who === 'visitor' || who.startsWith('visitor')) session = await double.login({ roomId: room, nickname: `${who}-${Math.random()}` });
  else if (who === 'owner') {
    const { totp } = require('../lib/totp');
    const { OWNER_OTP_SECRET } = require('../lib/accounts');
    session = await double.login({ roomId: room, type: 'owner', nickname: 'tilmo_owner', password: 'owner-pass', otp: totp(OWNER_OTP_SECRET) });
  } else {
    const [nickname, password] = ACCOUNTS[who];
    session = await double.login({ roomId: room, type: 'member', nickname, password });
  }
  const client = await connect(double, session);
  return {
    session, client, post: (path, body) => double.post(path, body, session.token), get: (path) => double.get(path, session.token),
  };
}

scenario('an action needs a higher rank and the permission code, whatever the client offered', async (t) => {
  // [actor, target, path, expected status]
  const cases = [
    ['admin', 'visitor', '/voice/promote', 200],
    ['admin', 'admin2', '/voice/promote', 403],
    ['male_master', 'female_master', '/voice/promote', 403],
    ['visitor', 'visitor2', '/voice/promote', 403],
    ['super_admin', 'admin', '/admin/text-mute', 200],
    ['admin', 'super_admin', '/admin/text-mute', 403],
    ['master', 'owner', '/admin/text-mute', 403],
  ];
  for (const [actor, target, path, status] of cases) {
    await t.test(`${actor} on ${target}: ${path}`, async () => {
      await double.post('/__test/reset');
      const a = await enter(actor);
      const b = await enter(target);
      const r = await a.post(path, { sessionId: b.session.id, muted: true });
      assert.equal(r.status, status, JSON.stringify(r.data));
      if (status === 403) assert.deepEqual(r.data, { error: 'permission denied' });
    });
  }
});

scenario('an admin lacks the ban permission; a super admin holds it', async () => {
  const admin = await enter('admin');
  const superAdmin = await enter('super_admin');
  const v = await enter('visitor');
  const ban = { sessionId: v.session.id, kind: 'nickname', reason: 'مخالفة', minutes: 15 };
  assert.deepEqual((await admin.post('/admin/sanction', ban)).data, { error: 'permission denied' });
  assert.equal((await superAdmin.post('/admin/sanction', ban)).status, 200);
});

scenario('seat actions: promote, mute and remove, with their refusals', async () => {
  const s = await enter('admin');
  const v = await enter('visitor');
  const id = v.session.id;
  assert.deepEqual((await s.post('/voice/mute', { sessionId: id, muted: true })).data, { error: 'المستخدم ليس على المايك' });
  await v.client.emit('presence:hand', { raised: true });
  const promoted = await s.post('/voice/promote', { sessionId: id });
  assert.equal(promoted.data.seat_no, 1);
  assert.deepEqual((await s.post('/voice/promote', { sessionId: id })).data, { error: 'المستخدم على المايك بالفعل' });
  let me = (await v.client.emit('presence:list', {})).data.users.find((u) => u.id === id);
  assert.deepEqual([me.seat_no, me.hand_raised_at], [1, null]);

  assert.equal((await s.post('/voice/mute', { sessionId: id, muted: true })).status, 200);
  const state = await double.get('/voice/state', v.session.token);
  assert.equal(state.data.seats[0].muted, true);
  me = (await v.client.emit('presence:list', {})).data.users.find((u) => u.id === id);
  assert.equal(me.muted, true);

  assert.deepEqual((await s.post('/voice/mute', { sessionId: id, muted: 'yes' })).data, { error: 'الطلب غير صالح' });
  assert.equal((await s.post('/voice/remove', { sessionId: id })).status, 200);
  assert.equal((await double.get('/voice/state', v.session.token)).data.seats[0].session_id, null);
  assert.deepEqual((await s.post('/voice/remove', { sessionId: 's_gone' })).data, { error: 'المستخدم غير متواجد في الغرفة' });
});

scenario('promotion without a free seat answers the code the client maps', async () => {
  const s = await enter('master', 7); // Study Corner has two seats
  const users = (await double.post('/__test/room/users', { roomId: 7, users: [{ nickname: 'أ', seatNo: 1 }, { nickname: 'ب', seatNo: 2 }] })).data;
  assert.equal(users.length, 2);
  const v = await enter('visitor', 7);
  assert.deepEqual((await s.post('/voice/promote', { sessionId: v.session.id })).data, { error: 'no free microphone' });
});

scenario('a kick sends the user out with its reason; they may come back', async () => {
  const s = await enter('admin');
  const v = await enter('visitor');
  // The socket stands until the reason has been asked for, however slow the machine.
  await double.post('/__test/socket', { holdClose: 'kicked' });
  const r = await s.post('/admin/sanction', { sessionId: v.session.id, kind: 'kick', reason: '  سب  ' });
  assert.equal(r.status, 200);
  const ended = await v.client.next('session:ended');
  assert.equal(ended.reason, 'تم طردك من الغرفة. السبب: سب');
  assert.deepEqual((await v.client.emit('session:reason', {})).data, 'تم طردك من الغرفة. السبب: سب');
  const closed = new Promise((resolve) => v.client.ws.once('close', resolve));
  await double.post('/__test/release', { hold: 'kicked' });
  await closed;
  assert.deepEqual(await double.get('/voice/state', v.session.token), { status: 401, data: { error: 'invalid session' } });
  await double.login({ nickname: v.session.nickname });
});

scenario('bans keep the user out at sign-in for their duration', async (t) => {
  const cases = [
    ['nickname, 15 minutes', 'nickname', 15, 'تم حظرك من الغرفة لمدة 15 دقيقة. السبب: مخالفة قوانين الغرفة',
      'أنت محظور من دخول هذه الغرفة، ينتهي الحظر بعد 15 دقيقة'],
    ['nickname, 6 hours', 'nickname', 360, 'تم حظرك من الغرفة لمدة 6 ساعات. السبب: مخالفة قوانين الغرفة',
      'أنت محظور من دخول هذه الغرفة، ينتهي الحظر بعد 6 ساعات'],
    ['device for good', 'device', undefined, 'تم حظرك من الغرفة نهائياً. السبب: مخالفة قوانين الغرفة',
      'أنت محظور من دخول هذه الغرفة نهائياً'],
    ['a temporary kick', 'temporary_kick', 30, 'تم طردك من الغرفة لمدة 30 دقيقة. السبب: مخالفة قوانين الغرفة',
      'تم طردك مؤقتاً من هذه الغرفة، يمكنك الدخول بعد 30 دقيقة'],
  ];
  for (const [name, kind, minutes, exitText, signInText] of cases) {
    await t.test(name, async () => {
      await double.post('/__test/reset');
      await double.post('/__test/client-ip', { ip: '10.0.0.5' });
      const v = await enter('visitor');
      await double.post('/__test/client-ip', { ip: '10.0.0.9' });
      const s = await enter('super_admin');
      const body = { sessionId: v.session.id, kind, reason: 'مخالفة قوانين الغرفة' };
      if (minutes !== undefined) body.minutes = minutes;
      assert.equal((await s.post('/admin/sanction', body)).status, 200);
      assert.equal((await v.client.next('session:ended')).reason, exitText);

      await double.post('/__test/client-ip', { ip: '10.0.0.5' });
      const again = await double.post('/login', { roomId: 1, type: 'visitor', nickname: v.session.nickname });
      assert.deepEqual(again, { status: 403, data: { error: signInText } });
      // Other rooms are not touched.
      assert.equal((await double.post('/login', { roomId: 4, type: 'visitor', nickname: v.session.nickname })).status, 200);
      // A nickname ban is lifted by "/admin/unban"; time runs out for the others.
      const bans = (await s.get('/admin/sanctions')).data;
      assert.equal(bans.length, 1);
      assert.equal(bans[0].target_ip, undefined);
      if (kind === 'nickname') assert.equal((await s.post('/admin/unban', { id: bans[0].id })).status, 200);
      else for (const r of double.ctx.state.sanctions) r.expires_at = new Date(Date.now() - 1000).toISOString();
      if (kind === 'device') double.ctx.state.sanctions[0].lifted = true;
      assert.equal((await double.post('/login', { roomId: 1, type: 'visitor', nickname: v.session.nickname })).status, 200);
    });
  }
});

scenario('sanction requests are checked before anything happens', async (t) => {
  const s = await enter('master');
  const v = await enter('visitor');
  const cases = [
    [{ kind: 'kick', reason: '   ' }, 'سبب الإجراء مطلوب'],
    [{ kind: 'exile', reason: 'x' }, 'نوع الإجراء غير معروف'],
    [{ kind: 'temporary_kick', reason: 'x' }, 'المدة غير صالحة'],
    [{ kind: 'nickname', reason: 'x', minutes: 0 }, 'المدة غير صالحة'],
    [{ kind: 'nickname', reason: 'x', minutes: '15' }, 'المدة غير صالحة'],
    [{ kind: 'server', reason: 'x' }, 'permission denied'],
  ];
  for (const [body, error] of cases) {
    await t.test(JSON.stringify(body), async () => {
      const r = await s.post('/admin/sanction', { sessionId: v.session.id, ...body });
      assert.deepEqual(r.data, { error });
    });
  }
  assert.equal(v.client.count('session:ended'), 0);
});

scenario('warnings: lower ranks only, a log entry for the target and a live push with its id', async () => {
  const s = await enter('admin');
  const v = await enter('visitor');
  const other = await enter('visitor2');
  const ok = await s.client.emit('user:warn', { targetId: v.session.id, message: '  خفف الصوت  ' });
  assert.equal(ok.ok, true);
  const pushed = await v.client.next('user:warning');
  assert.deepEqual(pushed, { targetId: v.session.id, fromNickname: 'sara_admin', fromRole: 'admin', message: 'خفف الصوت', noticeId: ok.data.id });
  const log = (await v.client.emit('notifications:list', {})).data;
  assert.deepEqual(log.map((n) => [n.id, n.kind, n.body, n.read_at]), [[ok.data.id, 'warning', 'خفف الصوت', null]]);
  assert.equal(other.client.count('user:warning'), 0);
  assert.deepEqual(await v.client.emit('user:warn', { targetId: s.session.id, message: 'x' }), { ok: false, error: 'permission denied' });
  assert.deepEqual(await s.client.emit('user:warn', { targetId: v.session.id, message: ' ' }), { ok: false, error: 'نص التحذير مطلوب' });
  assert.deepEqual(await v.client.emit('notifications:read', { id: ok.data.id }), { ok: true, data: { id: ok.data.id } });
  assert.notEqual((await v.client.emit('notifications:list', {})).data[0].read_at, null);
});

scenario('user information is for holders of ip.view', async () => {
  await double.post('/__test/client-ip', { ip: '192.0.2.7' });
  const v = await enter('visitor');
  const admin = await enter('admin');
  const master = await enter('master');
  assert.deepEqual(await admin.client.emit('user:info', { targetId: v.session.id }), { ok: false, error: 'permission denied' });
  assert.deepEqual((await master.client.emit('user:info', { targetId: v.session.id })).data,
    { nickname: v.session.nickname, hasDevice: false, ip: '192.0.2.7' });
  await double.post('/__test/room/session', { sessionId: v.session.id, country: 'الأردن', hasDevice: true });
  assert.deepEqual((await master.client.emit('user:info', { targetId: v.session.id })).data,
    { nickname: v.session.nickname, hasDevice: true, ip: '192.0.2.7', country: 'الأردن' });
});

scenario('the owner switches private chat for visitors and maintenance', async () => {
  const o = await enter('owner');
  const m = await enter('master');
  const v = await enter('visitor');
  assert.deepEqual((await m.post('/admin/app', { visitor_private_chat: true })).data, { error: 'permission denied' });
  assert.equal((await o.post('/admin/app', { visitor_private_chat: true })).status, 200);
  await v.client.next('presence:refresh');
  assert.equal((await v.client.emit('presence:list', {})).data.privateEnabled, true);
  await o.post('/admin/app', { maintenance: true });
  const r = await double.post('/login', { roomId: 1, type: 'visitor', nickname: 'جديد' });
  assert.deepEqual(r, { status: 503, data: { error: 'السيرفر في وضع الصيانة حالياً، حاول مرة أخرى لاحقاً' } });
});
