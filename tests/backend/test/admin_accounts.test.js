'use strict';
// The panel's account, permission and VIP routes: who may do what, and what each change stores.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDouble } = require('./helpers');
const { totp } = require('../lib/totp');
const { OWNER_OTP_SECRET } = require('../lib/accounts');

let double;
test.before(async () => {
  double = await startDouble();
});
test.after(() => double.close());

const CREDENTIALS = {
  master: ['master_ali', 'master-pass'],
  male_master: ['khaled_mm', 'male-master-pass'],
  super_admin: ['yousef_super', 'super-pass'],
  admin: ['sara_admin', 'admin-pass'],
};

async function as(who, room = 1) {
  let session;
  if (who === 'owner') {
    session = await double.login({
      roomId: room, type: 'owner', nickname: 'tilmo_owner', password: 'owner-pass', otp: totp(OWNER_OTP_SECRET),
    });
  } else if (who === 'visitor') {
    session = await double.login({ roomId: room, nickname: `guest-${Math.random()}` });
  } else {
    const [nickname, password] = CREDENTIALS[who];
    session = await double.login({ roomId: room, type: 'member', nickname, password });
  }
  return { post: (path, b) => double.post(path, b, session.token), get: (path) => double.get(path, session.token) };
}

function account(nickname) {
  return double.ctx.state.accounts.find((a) => a.username === nickname);
}

function scenario(name, fn) {
  test(name, async (t) => {
    await double.post('/__test/reset');
    await fn(t);
  });
}

scenario('a new account gets only a role below the creator, in the creator room unless owner', async (t) => {
  // [creator, role, roomId, status]
  const cases = [
    ['owner', 'master', 4, 200],
    ['master', 'master', 1, 403], // equal weight, and no master.assign
    ['master', 'female_master', 1, 200],
    ['master', 'admin', 4, 403], // another room
    ['male_master', 'female_master', 1, 403],
    ['super_admin', 'super_admin', 1, 403],
    ['super_admin', 'admin', 1, 403], // no account.create
    ['admin', 'admin', 1, 403],
    ['visitor', 'admin', 1, 403],
  ];
  for (const [who, role, roomId, status] of cases) {
    await t.test(`${who} makes ${role} in room ${roomId}`, async () => {
      const me = await as(who);
      const nickname = `new_${who}_${role}`;
      const r = await me.post('/accounts', { roomId: String(roomId), nickname: `  ${nickname} `, password: '    ', role });
      assert.equal(r.status, status, JSON.stringify(r.data));
      if (status === 200) {
        assert.equal(account(nickname).role, role);
        assert.equal(account(nickname).password, '    ');
        const login = await double.post('/login', { roomId, type: 'member', nickname, password: '    ' });
        assert.equal(login.status, 200);
      } else {
        assert.equal(account(nickname), undefined);
      }
    });
  }
});

scenario('account creation refuses a taken name, a short password and an unknown room', async () => {
  const owner = await as('owner');
  const cases = [
    [{ nickname: 'master_ali', password: 'abcd', role: 'admin', roomId: '1' }, 409],
    [{ nickname: 'fresh', password: 'abc', role: 'admin', roomId: '1' }, 400],
    [{ nickname: '   ', password: 'abcd', role: 'admin', roomId: '1' }, 400],
    [{ nickname: 'fresh', password: 'abcd', role: 'admin', roomId: '999' }, 404],
    [{ nickname: 'fresh', password: 'abcd', role: 'owner', roomId: '1' }, 403],
  ];
  for (const [b, status] of cases) {
    const r = await owner.post('/accounts', b);
    assert.equal(r.status, status, JSON.stringify(b));
    assert.match(r.data.error, /[\u0600-\u06FF]/);
  }
  assert.equal(account('fresh'), undefined);
});

scenario('account updates take one change, need the code and a higher rank', async () => {
  const owner = await as('owner');
  const master = await as('master');
  const superAdmin = await as('super_admin');
  assert.equal((await owner.post('/admin/account', { accountId: 104, ipLock: true, enabled: false })).status, 400);
  assert.equal((await owner.post('/admin/account', { accountId: 104, ipLock: true })).status, 200);
  assert.equal(account('member_omar').ip_lock_enabled, true);
  // The log names the kind of change, never a password.
  await owner.post('/admin/account', { accountId: 104, password: 'secret-pw' });
  const log = (await owner.get('/audit')).data;
  assert.deepEqual(log.slice(0, 2).map((e) => [e.action, e.target]),
    [['account.update password', 'member_omar'], ['account.update ipLock', 'member_omar']]);
  assert.ok(!JSON.stringify(log).includes('secret-pw'));
  assert.equal(account('member_omar').locked_ip, null);
  assert.equal((await owner.post('/admin/account', { accountId: 104, enabled: 'false' })).status, 400);
  assert.equal((await master.post('/admin/account', { accountId: 104, enabled: false })).status, 200);
  assert.equal(account('member_omar').enabled, false);
  assert.equal((await master.post('/admin/account', { accountId: 101, nickname: 'x' })).status, 403);
  assert.equal((await master.post('/admin/account', { accountId: 104, nickname: ' omar2 ' })).status, 200);
  assert.equal(account('omar2').id, 104);
  assert.equal((await master.post('/admin/account', { accountId: 104, nickname: 'sara_admin' })).status, 409);
  assert.equal((await master.post('/admin/account', { accountId: 104, password: 'abc' })).status, 400);
  // No account.edit for a super admin.
  assert.equal((await superAdmin.post('/admin/account', { accountId: 104, password: 'abcd' })).status, 403);
  // Ranks: below mine only, master only with master.assign.
  assert.equal((await master.post('/admin/account', { accountId: 104, role: 'male_master' })).status, 200);
  assert.equal(account('omar2').role, 'male_master');
  assert.equal((await master.post('/admin/account', { accountId: 104, role: 'master' })).status, 403);
  assert.equal((await owner.post('/admin/account', { accountId: 104, role: 'master' })).status, 200);
  assert.equal((await owner.post('/admin/account', { accountId: 999, role: 'admin' })).status, 404);
});

scenario('a disabled account signs in no more and its sessions end', async () => {
  const admin = await as('admin');
  const owner = await as('owner');
  assert.equal((await owner.post('/admin/account', { accountId: 103, enabled: false })).status, 200);
  assert.equal((await admin.get('/admin/vip/overview')).status, 401);
  const login = await double.post('/login', { roomId: 1, type: 'member', nickname: 'sara_admin', password: 'admin-pass' });
  assert.equal(login.status, 403);
});

scenario('only the master tier deletes, and only accounts it outranks', async () => {
  const superAdmin = await as('super_admin');
  const male = await as('male_master');
  const owner = await as('owner');
  assert.equal((await superAdmin.post('/admin/account/delete', { accountId: 104 })).status, 403);
  assert.equal((await male.post('/admin/account/delete', { accountId: 106 })).status, 403);
  await owner.post('/permissions', { accountId: 104, permission: 'kick', allowed: false });
  assert.equal((await male.post('/admin/account/delete', { accountId: 104 })).status, 200);
  assert.equal(account('member_omar'), undefined);
  assert.deepEqual(double.ctx.state.accountPermissions, []);
});

scenario('a switched-off permission is refused to that account at once', async () => {
  const owner = await as('owner');
  const r = await owner.post('/permissions', { accountId: 103, permission: 'kick', allowed: false });
  assert.equal(r.status, 200);
  await owner.post('/permissions', { accountId: 103, permission: 'kick', allowed: false });
  assert.deepEqual(double.ctx.state.accountPermissions, [{ account_id: 103, permission_code: 'kick', allowed: false }]);
  const { permissionsOf } = require('../lib/room_rules');
  assert.ok(!permissionsOf(double.ctx, { role: 'admin', accountId: 103 }).includes('kick'));
  await owner.post('/permissions', { accountId: 103, permission: 'kick', allowed: true });
  assert.ok(permissionsOf(double.ctx, { role: 'admin', accountId: 103 }).includes('kick'));
  const master = await as('master');
  assert.equal((await master.post('/permissions', { accountId: 103, permission: 'kick', allowed: 'no' })).status, 400);
  assert.equal((await master.post('/permissions', { accountId: 103, permission: 'nope', allowed: true })).status, 400);
  // A male master has no permission.change.
  const male = await as('male_master');
  assert.equal((await male.post('/permissions', { accountId: 103, permission: 'kick', allowed: true })).status, 403);
});

scenario('the admin state keys list accounts, grants and the per-account settings for staff', async () => {
  const { adminStateKeys } = require('../routes/51-admin-accounts');
  // Through GET /admin/state's hook, beside the keys the state route builds itself.
  const owner = await as('owner');
  await owner.post('/admin/account', { accountId: 105, ipLock: true });
  await owner.post('/permissions', { accountId: 105, permission: 'ban', allowed: false });
  const keys = (await owner.get('/admin/state')).data;
  const khaled = keys.accounts.find((a) => a.id === 105);
  assert.deepEqual(khaled, {
    id: 105, nickname: 'khaled_mm', role_code: 'male_master', enabled: true, ip_lock_enabled: true, locked_ip: null,
  });
  assert.ok(!keys.accounts.some((a) => 'password' in a));
  assert.ok(keys.grants.admin.includes('kick'));
  assert.deepEqual(keys.accountPermissions, [{ account_id: 105, permission_code: 'ban', allowed: false }]);
  assert.equal(keys.role, 'owner');
  assert.deepEqual(adminStateKeys(double.ctx, { role: 'visitor' }), {});
});

scenario('the VIP overview is the owner only and counts what the seed holds', async () => {
  assert.equal((await (await as('master')).get('/admin/vip/overview')).status, 403);
  const r = await (await as('owner')).get('/admin/vip/overview');
  assert.equal(r.status, 200);
  assert.deepEqual(r.data.summary, { totalActive: 3, activeKing: 1, activeQueen: 2, expiringSoon: 1 });
  const byName = Object.fromEntries(r.data.accounts.map((a) => [a.nickname, a]));
  assert.equal(byName.tilmo_owner, undefined);
  assert.equal(byName.master_ali.vipTier, 'king');
  assert.equal(byName.master_ali.daysRemaining, 40);
  assert.equal(byName.master_ali.vipNotes, 'فودافون كاش 200ج');
  assert.equal(byName.sara_admin.daysRemaining, 5);
  assert.equal(byName.khaled_mm.vipTier, 'none');
  assert.equal(byName.khaled_mm.isExpired, true);
  assert.equal(byName.member_omar.vipTier, 'none');
  assert.equal(byName.member_omar.isExpired, false);
  assert.equal(byName.member_omar.roomName, 'Velora Lounge');
});

scenario('a grant extends a running period or starts anew, and a revoke ends it', async () => {
  const owner = await as('owner');
  const days = (nickname) => {
    const a = account(nickname);
    return Math.round((Date.parse(a.vip_expires_at) - Date.now()) / (24 * 3600 * 1000));
  };
  assert.equal((await owner.post('/admin/vip/grant', { accountId: 102, tier: 'king', days: 30, mode: 'extend', notes: ' n ' })).status, 200);
  assert.equal(days('master_ali'), 70);
  assert.equal(account('master_ali').vip_notes, 'n');
  assert.equal((await owner.post('/admin/vip/grant', { accountId: 102, tier: 'queen', days: 10, mode: 'set', notes: '' })).status, 200);
  assert.equal(days('master_ali'), 10);
  assert.equal(account('master_ali').vip_tier, 'queen');
  // An expired period extends from now.
  assert.equal((await owner.post('/admin/vip/grant', { accountId: 105, tier: 'king', days: 30, mode: 'extend' })).status, 200);
  assert.equal(days('khaled_mm'), 30);
  for (const bad of [{ days: 0 }, { days: 3651 }, { days: '30' }, { tier: 'owner' }, { mode: 'add' }]) {
    const b = { accountId: 104, tier: 'king', days: 30, mode: 'set', ...bad };
    assert.equal((await owner.post('/admin/vip/grant', b)).status, 400, JSON.stringify(bad));
  }
  assert.equal((await (await as('master')).post('/admin/vip/revoke', { accountId: 103 })).status, 403);
  assert.equal((await owner.post('/admin/vip/revoke', { accountId: 103 })).status, 200);
  assert.equal(account('sara_admin').vip_tier, 'none');
});

scenario('a VIP account is created with its role, room and period in one request', async () => {
  const owner = await as('owner');
  const b = { nickname: ' vip_new ', password: ' pw ', roomId: '4', roleCode: 'super_admin', tier: 'queen', days: 90, notes: ' cash ' };
  assert.equal((await owner.post('/admin/vip/create', b)).status, 200);
  const a = account('vip_new');
  assert.equal(a.password, ' pw ');
  assert.equal(a.role, 'super_admin');
  assert.equal(a.room_id, '4');
  assert.equal(a.vip_tier, 'queen');
  assert.equal(a.vip_notes, 'cash');
  const overview = (await owner.get('/admin/vip/overview')).data;
  const row = overview.accounts.find((x) => x.nickname === 'vip_new');
  assert.equal(row.daysRemaining, 90);
  assert.equal(row.roomName, 'Queen Garden');
  assert.equal((await owner.post('/admin/vip/create', { ...b, nickname: 'x', password: 'abc' })).status, 400);
  assert.equal((await owner.post('/admin/vip/create', b)).status, 409);
  assert.equal((await (await as('master')).post('/admin/vip/create', { ...b, nickname: 'y' })).status, 403);
});
