'use strict';
// The administration panel's routes: who may read and change what, and what a change does.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDouble, connect } = require('./helpers');
const { totp } = require('../lib/totp');
const { OWNER_OTP_SECRET } = require('../lib/accounts');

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
  master: ['master_ali', 'master-pass'],
  female_master: ['noor_fm', 'female-master-pass'],
  super_admin: ['yousef_super', 'super-pass'],
  admin: ['sara_admin', 'admin-pass'],
};

async function enter(who, { room = 1, socket = true, trustDevice, deviceLabel } = {}) {
  let session;
  if (who.startsWith('visitor')) session = await double.login({ roomId: room, nickname: `${who}-${Math.random()}` });
  else if (who === 'owner') {
    session = await double.login({
      roomId: room, type: 'owner', nickname: 'tilmo_owner', password: 'owner-pass', otp: totp(OWNER_OTP_SECRET),
      trustDevice, deviceLabel,
    });
  } else {
    const [nickname, password] = ACCOUNTS[who];
    session = await double.login({ roomId: room, type: 'member', nickname, password });
  }
  const client = socket ? await connect(double, session) : null;
  return {
    session, client, post: (path, body) => double.post(path, body, session.token), get: (path) => double.get(path, session.token),
  };
}

scenario('the panel data is for staff; each sees its own role and codes', async () => {
  const v = await enter('visitor');
  assert.equal((await v.get('/admin/state')).status, 403);
  assert.equal((await double.get('/admin/state')).status, 401);

  const admin = await enter('admin');
  const state = (await admin.get('/admin/state')).data;
  assert.equal(state.role, 'admin');
  assert.ok(state.permissions.includes('kick'));
  assert.ok(!state.permissions.includes('unban'));
  const lounge = state.rooms.find((r) => String(r.id) === '1');
  assert.equal(lounge.mic_mode, 'request');
  assert.equal(lounge.theme, 'velora_purple');
  assert.deepEqual(Object.keys(state.settings).sort(), ['maintenance', 'visitor_private_chat']);
  // Present users of my room; no addresses without "ip.view".
  const nicknames = state.sessions.map((s) => s.nickname);
  assert.ok(nicknames.includes('sara_admin') && nicknames.some((n) => n.startsWith('visitor')));
  assert.ok(state.sessions.every((s) => s.ip === undefined));
  const owner = await enter('owner');
  const seen = (await owner.get('/admin/state')).data.sessions.find((s) => s.id === v.session.id);
  assert.ok(seen.ip, 'the owner sees the address');
});

scenario('state hooks add their keys to the reply', async () => {
  double.ctx.adminStateHooks.push((ctx, me) => ({ extra: me.role }));
  try {
    const m = await enter('master', { socket: false });
    assert.equal((await m.get('/admin/state')).data.extra, 'master');
  } finally {
    double.ctx.adminStateHooks.pop();
  }
});

scenario('room changes need the code of every key and are checked before any is made', async (t) => {
  // [who, changes, status]
  const cases = [
    ['master', { theme: 'ocean_cyan' }, 200],
    ['female_master', { closed: true }, 403],
    ['female_master', { allow_text: false, name: 'x' }, 200],
    ['super_admin', { theme: 'ocean_cyan' }, 403],
    ['master', { theme: 'neon' }, 400],
    ['master', { name: '   ' }, 400],
    ['master', { closed: 'true' }, 400],
    ['master', { background_url: 'http://x/y.png' }, 400],
    ['master', { unknown: 1 }, 400],
    ['master', {}, 400],
  ];
  for (const [who, changes, status] of cases) {
    await t.test(`${who} ${JSON.stringify(changes)}`, async () => {
      await double.post('/__test/reset');
      const s = await enter(who, { socket: false });
      const before = JSON.stringify(double.ctx.state.room(1));
      const r = await s.post('/admin/room', { roomId: '1', changes });
      assert.equal(r.status, status, JSON.stringify(r.data));
      if (status !== 200) assert.equal(JSON.stringify(double.ctx.state.room(1)), before);
    });
  }
});

scenario('a theme replaces the custom background; a room elsewhere is the owner\'s', async () => {
  double.ctx.state.room(4).background_url = 'https://media.tilmo.example/a.jpg';
  const m = await enter('master', { socket: false, room: 4 });
  const r = await m.post('/admin/room', { roomId: 4, changes: { theme: 'ocean_cyan' } });
  assert.equal(r.status, 200);
  const garden = (await double.get('/rooms')).data.find((x) => x.id === 4);
  assert.deepEqual([garden.theme, garden.background_url], ['ocean_cyan', '']);
  await m.post('/admin/room', { roomId: 4, changes: { background_url: ' https://media.tilmo.example/b.jpg ' } });
  assert.equal(double.ctx.state.room(4).background_url, 'https://media.tilmo.example/b.jpg');
  assert.equal((await m.post('/admin/room', { roomId: 1, changes: { name: 'x' } })).status, 403);
  const o = await enter('owner', { socket: false });
  assert.equal((await o.post('/admin/room', { roomId: 4, changes: { name: 'مجلس' } })).status, 200);
});

scenario('a room password locks and unlocks sign-in', async () => {
  const m = await enter('master', { socket: false });
  assert.equal((await m.post('/admin/password', { roomId: 1, password: ' 12 ' })).status, 200);
  const visitor = { roomId: 1, type: 'visitor', nickname: 'ضيف' };
  assert.equal((await double.post('/login', visitor)).status, 403);
  assert.equal((await double.post('/login', { ...visitor, roomPassword: ' 12 ' })).status, 200);
  await m.post('/admin/password', { roomId: 1, password: '' });
  assert.equal(double.ctx.state.room(1).protected, false);
  const a = await enter('admin', { socket: false });
  assert.equal((await a.post('/admin/password', { roomId: 1, password: 'x' })).status, 403);
});

scenario('rooms: the owner creates and deletes, never the last or the own room', async () => {
  const m = await enter('master', { socket: false });
  assert.equal((await m.post('/rooms', { name: 'x' })).status, 403);
  const o = await enter('owner', { socket: false });
  const created = await o.post('/rooms', { name: '  سهرة  ' });
  assert.equal(created.data.name, 'سهرة');
  assert.equal((await o.post('/rooms', { name: ' ' })).status, 400);
  assert.equal((await o.post('/admin/room/delete', { roomId: 1 })).status, 409);
  assert.equal((await o.post('/admin/room/delete', { roomId: created.data.id })).status, 200);
  assert.ok(!double.ctx.state.room(created.data.id));
  double.ctx.state.rooms = [double.ctx.state.room(1), double.ctx.state.room(4)];
  const elsewhere = await enter('owner', { socket: false, room: 4 });
  assert.equal((await elsewhere.post('/admin/room/delete', { roomId: 1 })).status, 200);
  assert.equal((await elsewhere.post('/admin/room/delete', { roomId: 4 })).status, 409);
});

scenario('the owner lists and revokes trusted devices and reads the audit log', async () => {
  const o = await enter('owner', { socket: false, trustDevice: true, deviceLabel: 'مكتب' });
  const m = await enter('master', { socket: false });
  for (const path of ['/owner/devices', '/audit']) assert.equal((await m.get(path)).status, 403);
  const devices = (await o.get('/owner/devices')).data;
  assert.deepEqual(devices.map((d) => d.label), ['مكتب']);
  assert.ok(devices.every((d) => d.tokenHash === undefined));
  assert.equal((await o.post('/owner/devices/revoke', { id: 'nope' })).status, 404);
  assert.equal((await o.post('/owner/devices/revoke', { id: devices[0].id })).status, 200);
  assert.deepEqual((await o.get('/owner/devices')).data, []);
  await o.post('/admin/room', { roomId: 1, changes: { closed: true } });
  const log = (await o.get('/audit')).data;
  assert.deepEqual(log.map((e) => e.action), ['room.update closed', 'device.revoke']);
  assert.equal(log[0].target, 'Velora Lounge');
});
