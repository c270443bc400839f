'use strict';
// The panel's staff accounts, single permissions and VIP subscriptions:
//   POST /accounts {roomId, nickname, password, role}          "account.create", a role below mine
//   POST /admin/account {accountId, ipLock|password|nickname|enabled|role}
//        "account.edit" for the first four, "rank.change" (and a role below mine) for role
//   POST /admin/account/delete {accountId}                     master tier
//   POST /permissions {accountId, permission, allowed}         "permission.change"
//   GET  /admin/vip/overview                                   owner: {summary, accounts}
//   POST /admin/vip/grant {accountId, tier, days, mode, notes} owner
//   POST /admin/vip/revoke {accountId}                         owner
//   POST /admin/vip/create {nickname, password, roomId, roleCode, tier, days, notes}   owner
// Every change to an account needs a strictly higher role weight than the account's. The keys
// `accounts`, `grants` and `accountPermissions` of GET /admin/state come from adminStateKeys.
// Seeded subscriptions: master_ali king (40 days), sara_admin queen (5 days, expiring),
// noor_fm queen (120 days); khaled_mm's period ran out 3 days ago.

const { Refusal, ROLE_GRANTS, ALL_PERMISSIONS, rank, can, isStaff } = require('../lib/room_rules');
const { requireSession } = require('../lib/auth');
const { guarded, body } = require('../lib/http');
const { TEXTS } = require('../lib/texts');
const { audit } = require('../lib/admin_audit');

const DAY_MS = 24 * 3600 * 1000;
const ASSIGNABLE = ['master', 'male_master', 'female_master', 'super_admin', 'admin'];
const MASTER_TIER = new Set(['owner', 'master', 'male_master', 'female_master']);
const VIP_TIERS = new Set(['king', 'queen']);
const MIN_PASSWORD = 4;
const MAX_NICKNAME = 40;
const MAX_NOTES = 300;
const EXPIRING_DAYS = 7;

const ACCOUNT_TEXTS = {
  accountNotFound: 'الحساب غير موجود',
  nicknameTaken: 'هذا الاسم مستخدم بالفعل',
  nicknameEmpty: 'اسم المستخدم مطلوب',
  nicknameTooLong: 'الاسم طويل جداً، الحد الأقصى 40 حرفاً',
  passwordShort: 'كلمة المرور قصيرة، 4 أحرف على الأقل',
  roleNotAllowed: 'لا يمكنك منح هذه الرتبة',
  roomNotFound: 'الغرفة غير موجودة',
  otherRoom: 'لا يمكنك إنشاء حساب في غرفة أخرى',
  unknownPermission: 'الصلاحية غير معروفة',
  badTier: 'نوع الاشتراك غير صالح',
  badDays: 'عدد الأيام يجب أن يكون من 1 إلى 3650',
  badMode: 'طريقة التفعيل غير صالحة',
  notesTooLong: 'الملاحظة طويلة جداً، الحد الأقصى 300 حرف',
  oneChange: 'أرسل تعديلاً واحداً في كل طلب',
};

function refuse(status, text) {
  throw new Refusal(status, text);
}

function accountOf(ctx, id) {
  if (id === undefined || id === null || id === '') refuse(400, TEXTS.badRequest);
  const account = ctx.state.accounts.find((a) => String(a.id) === String(id));
  if (!account) refuse(404, ACCOUNT_TEXTS.accountNotFound);
  return account;
}

// Staff holding the code (the owner holds every code) who outrank the account.
function mayChange(ctx, me, account, code) {
  if (!isStaff(me) || (code && !can(ctx, me, code)) || rank(me.role) <= rank(account.role))
    refuse(403, TEXTS.permissionDenied);
}

// The roles I may hand out: below my weight; master only with "master.assign"; a super admin
// makes admins only.
function mayAssign(ctx, me, role) {
  if (!ASSIGNABLE.includes(role) || rank(role) >= rank(me.role)) refuse(403, ACCOUNT_TEXTS.roleNotAllowed);
  if (role === 'master' && !can(ctx, me, 'master.assign')) refuse(403, ACCOUNT_TEXTS.roleNotAllowed);
  if (me.role === 'super_admin' && role !== 'admin') refuse(403, ACCOUNT_TEXTS.roleNotAllowed);
}

function requireOwner(me) {
  if (me.role !== 'owner') refuse(403, TEXTS.permissionDenied);
}

function flagOf(value) {
  if (typeof value !== 'boolean') refuse(400, TEXTS.badRequest);
  return value;
}

function newNickname(ctx, raw, except) {
  const nickname = typeof raw === 'string' ? raw.trim() : '';
  if (!nickname) refuse(400, ACCOUNT_TEXTS.nicknameEmpty);
  if (nickname.length > MAX_NICKNAME) refuse(400, ACCOUNT_TEXTS.nicknameTooLong);
  if (ctx.state.accounts.some((a) => a !== except && a.username === nickname)) refuse(409, ACCOUNT_TEXTS.nicknameTaken);
  return nickname;
}

function newPassword(raw) {
  // Kept as typed: spaces count.
  if (typeof raw !== 'string' || [...raw].length < MIN_PASSWORD) refuse(400, ACCOUNT_TEXTS.passwordShort);
  return raw;
}

function roomOf(ctx, id) {
  const room = ctx.state.room(id);
  if (!room) refuse(404, ACCOUNT_TEXTS.roomNotFound);
  return room;
}

function vipTierOf(raw) {
  if (!VIP_TIERS.has(raw)) refuse(400, ACCOUNT_TEXTS.badTier);
  return raw;
}

function daysOf(raw) {
  if (!Number.isInteger(raw) || raw < 1 || raw > 3650) refuse(400, ACCOUNT_TEXTS.badDays);
  return raw;
}

function notesOf(raw) {
  const notes = typeof raw === 'string' ? raw.trim() : '';
  if (notes.length > MAX_NOTES) refuse(400, ACCOUNT_TEXTS.notesTooLong);
  return notes;
}

function nextAccountId(ctx) {
  return ctx.state.accounts.reduce((top, a) => (Number.isInteger(a.id) && a.id > top ? a.id : top), 100) + 1;
}

function newAccount(ctx, fields) {
  const account = {
    id: nextAccountId(ctx), username: fields.nickname, password: fields.password, role: fields.role, vip_tier: 'none',
    avatar: 1, enabled: true, room_id: String(fields.roomId), ip_lock_enabled: false, locked_ip: null,
    vip_expires_at: null, vip_notes: '', custom_avatar_url: '', profile_views: 0, likes_count: 0,
  };
  ctx.state.accounts.push(account);
  return account;
}

// Sessions of an account that lost its way in end with the next check of their token.
function endSessionsOf(ctx, account) {
  for (const [token, s] of ctx.state.sessions) if (String(s.accountId) === String(account.id)) ctx.state.sessions.delete(token);
}

function createAccount(ctx, me, b) {
  if (!isStaff(me) || !can(ctx, me, 'account.create')) refuse(403, TEXTS.permissionDenied);
  mayAssign(ctx, me, b.role);
  const room = roomOf(ctx, b.roomId);
  if (me.role !== 'owner' && String(room.id) !== String(me.roomId)) refuse(403, ACCOUNT_TEXTS.otherRoom);
  const nickname = newNickname(ctx, b.nickname);
  const password = newPassword(b.password);
  const account = newAccount(ctx, { nickname, password, role: b.role, roomId: room.id });
  audit(ctx, me, `account.create ${b.role}`, nickname);
  return { ok: true, id: account.id };
}

const CHANGE_KEYS = ['ipLock', 'password', 'nickname', 'enabled', 'role'];

function updateAccount(ctx, me, b) {
  const account = accountOf(ctx, b.accountId);
  const keys = CHANGE_KEYS.filter((k) => b[k] !== undefined);
  if (keys.length !== 1) refuse(400, ACCOUNT_TEXTS.oneChange);
  const key = keys[0];
  mayChange(ctx, me, account, key === 'role' ? 'rank.change' : 'account.edit');
  if (key === 'ipLock') {
    account.ip_lock_enabled = flagOf(b.ipLock);
    // The address is taken at the next sign-in after locking.
    account.locked_ip = null;
  } else if (key === 'password') {
    account.password = newPassword(b.password);
  } else if (key === 'nickname') {
    account.username = newNickname(ctx, b.nickname, account);
  } else if (key === 'enabled') {
    account.enabled = flagOf(b.enabled);
    if (!account.enabled) endSessionsOf(ctx, account);
  } else {
    mayAssign(ctx, me, b.role);
    account.role = b.role;
  }
  // The change's kind only: a new password never reaches the log.
  audit(ctx, me, `account.update ${key}`, account.username);
  return { ok: true };
}

function deleteAccount(ctx, me, b) {
  const account = accountOf(ctx, b.accountId);
  if (!MASTER_TIER.has(me.role)) refuse(403, TEXTS.permissionDenied);
  mayChange(ctx, me, account, null);
  ctx.state.accounts = ctx.state.accounts.filter((a) => a !== account);
  ctx.state.accountPermissions = ctx.state.accountPermissions.filter((p) => String(p.account_id) !== String(account.id));
  endSessionsOf(ctx, account);
  audit(ctx, me, 'account.delete', account.username);
  return { ok: true };
}

function changePermission(ctx, me, b) {
  const account = accountOf(ctx, b.accountId);
  mayChange(ctx, me, account, 'permission.change');
  const code = typeof b.permission === 'string' ? b.permission : '';
  if (!ALL_PERMISSIONS.includes(code) && !(ROLE_GRANTS[account.role] || []).includes(code))
    refuse(400, ACCOUNT_TEXTS.unknownPermission);
  const allowed = flagOf(b.allowed);
  const list = ctx.state.accountPermissions;
  const entry = list.find((p) => String(p.account_id) === String(account.id) && p.permission_code === code);
  if (entry) entry.allowed = allowed;
  else list.push({ account_id: account.id, permission_code: code, allowed });
  audit(ctx, me, `permission.${allowed ? 'allow' : 'deny'} ${code}`, account.username);
  return { ok: true };
}

// ---- VIP subscriptions ---------------------------------------------------------------------

function expiresAt(account) {
  const t = account.vip_expires_at ? Date.parse(account.vip_expires_at) : NaN;
  return Number.isNaN(t) ? null : t;
}

function vipRecord(ctx, account, now) {
  const end = expiresAt(account);
  const subscribed = VIP_TIERS.has(account.vip_tier);
  const expired = end !== null && end <= now;
  const room = ctx.state.room(account.room_id);
  return {
    id: account.id, nickname: account.username,
    // A period that ran out leaves no tier.
    vipTier: subscribed && !expired ? account.vip_tier : 'none',
    isExpired: expired,
    daysRemaining: end === null || expired ? 0 : Math.ceil((end - now) / DAY_MS),
    vipExpiresAt: end === null ? null : new Date(end).toISOString(),
    customAvatarUrl: account.custom_avatar_url || '',
    roomName: room ? room.name : '',
    roleCode: account.role,
    profileViews: account.profile_views || 0,
    likesCount: account.likes_count || 0,
    vipNotes: account.vip_notes || '',
  };
}

function vipOverview(ctx) {
  const now = Date.now();
  const accounts = ctx.state.accounts.filter((a) => a.role !== 'owner').map((a) => vipRecord(ctx, a, now));
  const active = accounts.filter((a) => VIP_TIERS.has(a.vipTier));
  return {
    summary: {
      totalActive: active.length,
      activeKing: active.filter((a) => a.vipTier === 'king').length,
      activeQueen: active.filter((a) => a.vipTier === 'queen').length,
      expiringSoon: active.filter((a) => a.daysRemaining <= EXPIRING_DAYS).length,
    },
    accounts,
  };
}

function grantVip(ctx, me, b) {
  requireOwner(me);
  const account = accountOf(ctx, b.accountId);
  const tier = vipTierOf(b.tier);
  const days = daysOf(b.days);
  if (b.mode !== 'extend' && b.mode !== 'set') refuse(400, ACCOUNT_TEXTS.badMode);
  const now = Date.now();
  const end = expiresAt(account);
  const running = VIP_TIERS.has(account.vip_tier) && end !== null && end > now;
  const base = b.mode === 'extend' && running ? end : now;
  account.vip_tier = tier;
  account.vip_expires_at = new Date(base + days * DAY_MS).toISOString();
  account.vip_notes = notesOf(b.notes);
  audit(ctx, me, `vip.grant ${tier} ${days}`, account.username);
  return { ok: true, vipExpiresAt: account.vip_expires_at };
}

function revokeVip(ctx, me, b) {
  requireOwner(me);
  const account = accountOf(ctx, b.accountId);
  account.vip_tier = 'none';
  account.vip_expires_at = null;
  audit(ctx, me, 'vip.revoke', account.username);
  return { ok: true };
}

function createVipAccount(ctx, me, b) {
  requireOwner(me);
  if (!ASSIGNABLE.includes(b.roleCode)) refuse(400, ACCOUNT_TEXTS.roleNotAllowed);
  const room = roomOf(ctx, b.roomId);
  const nickname = newNickname(ctx, b.nickname);
  const password = newPassword(b.password);
  const tier = vipTierOf(b.tier);
  const days = daysOf(b.days);
  const notes = notesOf(b.notes);
  const account = newAccount(ctx, { nickname, password, role: b.roleCode, roomId: room.id });
  account.vip_tier = tier;
  account.vip_expires_at = new Date(Date.now() + days * DAY_MS).toISOString();
  account.vip_notes = notes;
  audit(ctx, me, `vip.create ${tier} ${days}`, nickname);
  return { ok: true, id: account.id };
}

// ---- GET /admin/state ----------------------------------------------------------------------

function accountRecord(account) {
  return {
    id: account.id, nickname: account.username, role_code: account.role, enabled: account.enabled === true,
    ip_lock_enabled: account.ip_lock_enabled === true, locked_ip: account.locked_ip || null,
  };
}

// The staff accounts, the role grants and the per-account settings, for staff only.
function adminStateKeys(ctx, session) {
  if (!isStaff(session)) return {};
  return {
    accounts: ctx.state.accounts.map(accountRecord),
    grants: ROLE_GRANTS,
    accountPermissions: ctx.state.accountPermissions.map((p) => ({ ...p })),
  };
}

function seedSubscriptions(state) {
  const now = Date.now();
  const plan = { master_ali: 40, sara_admin: 5, noor_fm: 120, khaled_mm: -3 };
  const notes = { master_ali: 'فودافون كاش 200ج', noor_fm: 'تحويل بنكي' };
  for (const a of state.accounts) {
    a.ip_lock_enabled = a.ip_lock_enabled === true;
    a.locked_ip = a.locked_ip || null;
    a.vip_notes = notes[a.username] || '';
    a.custom_avatar_url = a.custom_avatar_url || '';
    a.profile_views = a.profile_views || 0;
    a.likes_count = a.likes_count || 0;
    if (a.room_id === undefined) a.room_id = '1';
    const days = plan[a.username];
    a.vip_expires_at = days === undefined ? null : new Date(now + days * DAY_MS).toISOString();
  }
  return true;
}

function rest(app, ctx) {
  // {account_id, permission_code, allowed}: one account's setting of one code of its role.
  ctx.state.define('accountPermissions', () => []);
  ctx.state.define('vipSeeded', (state) => seedSubscriptions(state));

  const auth = requireSession(ctx);
  const post = (path, fn) => app.post(path, auth, guarded((req) => fn(ctx, req.session, body(req))));
  post('/accounts', createAccount);
  post('/admin/account', updateAccount);
  post('/admin/account/delete', deleteAccount);
  post('/permissions', changePermission);
  post('/admin/vip/grant', grantVip);
  post('/admin/vip/revoke', revokeVip);
  post('/admin/vip/create', createVipAccount);
  app.get('/admin/vip/overview', auth, guarded((req) => {
    requireOwner(req.session);
    return vipOverview(ctx);
  }));
}

function setup(ctx) {
  ctx.adminStateHooks = ctx.adminStateHooks || [];
  ctx.adminStateHooks.push(adminStateKeys);
}

module.exports = { rest, setup, adminStateKeys, vipOverview };
