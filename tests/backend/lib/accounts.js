'use strict';
// Seeded accounts. Passwords and secrets here are test fixtures only.

function accounts() {
  return [
    { id: 101, username: 'tilmo_owner', password: 'owner-pass', role: 'owner', vip_tier: 'owner', avatar: 1 },
    { id: 102, username: 'master_ali', password: 'master-pass', role: 'master', vip_tier: 'king', avatar: 5 },
    { id: 103, username: 'sara_admin', password: 'admin-pass', role: 'admin', vip_tier: 'queen', avatar: 12 },
    { id: 104, username: 'member_omar', password: 'member-pass', role: 'admin', vip_tier: 'none', avatar: 7 },
  ];
}

module.exports = { accounts };
