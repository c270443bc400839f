'use strict';
// Who may do what in a voice room: role weights and the permission codes each role carries.

const ROLE_WEIGHTS = {
  owner: 60, master: 50, male_master: 40, female_master: 40, super_admin: 30, admin: 20, visitor: 10,
};

const ALL_PERMISSIONS = [
  'room.settings', 'room.close', 'room.password', 'room.capacity', 'room.theme',
  'text.toggle', 'text.user_mute', 'text.delete', 'text.clear',
  'mic.mode', 'mic.request', 'mic.mute', 'mic.remove', 'mic.lock',
  'kick', 'ban', 'unban', 'ip.view',
  'account.create', 'account.edit', 'rank.change', 'permission.change', 'master.assign',
  'announce.room', 'session.end',
];

const MASTER_PERMISSIONS = [
  'room.settings', 'room.theme', 'text.toggle', 'text.user_mute', 'text.delete', 'text.clear',
  'mic.mode', 'mic.request', 'mic.mute', 'mic.remove', 'mic.lock', 'kick', 'ban', 'unban', 'ip.view',
  'account.create', 'account.edit', 'rank.change', 'announce.room', 'session.end',
];

const ROLE_GRANTS = {
  owner: ALL_PERMISSIONS,
  master: ALL_PERMISSIONS.filter((code) => code !== 'master.assign'),
  male_master: MASTER_PERMISSIONS,
  female_master: MASTER_PERMISSIONS,
  super_admin: [
    'text.user_mute', 'text.delete', 'text.clear', 'mic.mode', 'mic.request', 'mic.mute', 'mic.remove',
    'mic.lock', 'kick', 'ban', 'unban', 'announce.room',
  ],
  admin: ['text.user_mute', 'text.delete', 'mic.request', 'mic.mute', 'mic.remove', 'kick'],
  visitor: [],
};

const ENTRANCE_ROLES = new Set(['owner', 'master', 'male_master', 'female_master']);

function rank(role) {
  return ROLE_WEIGHTS[role] || 0;
}

// The role's grants, with single accounts switched off or on again where the state holds
// account overrides ({account_id, permission_code, allowed}).
function permissionsOf(ctx, session) {
  const granted = ROLE_GRANTS[session.role] || [];
  const overrides = Array.isArray(ctx.state.accountPermissions) ? ctx.state.accountPermissions : [];
  if (session.accountId === null || session.accountId === undefined) return [...granted];
  return granted.filter((code) => {
    const o = overrides.find(
      (p) => String(p.account_id) === String(session.accountId) && p.permission_code === code);
    return !o || o.allowed === true;
  });
}

// Equal weights never act on each other, and nobody outranks the owner.
function outranks(actor, target) {
  return rank(actor.role) > rank(target.role);
}

function isStaff(session) {
  return !!session && session.role !== 'visitor' && rank(session.role) > rank('visitor');
}

function can(ctx, session, code) {
  return session.role === 'owner' || permissionsOf(ctx, session).includes(code);
}

// A refusal the REST routes turn into a status and the socket handlers into {ok:false}.
class Refusal extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

module.exports = {
  ROLE_WEIGHTS, ALL_PERMISSIONS, ROLE_GRANTS, ENTRANCE_ROLES, rank, outranks, isStaff, permissionsOf, can, Refusal,
};
