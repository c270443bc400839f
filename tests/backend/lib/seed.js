'use strict';
// Seeded rooms and accounts. Passwords and secrets here are test fixtures only.

function rooms() {
  return [
    {
      id: 1, name: 'Velora Lounge', description: 'غرفة السهر والدردشة', online_count: 12, mic_count: 8,
      closed: false, protected: false, vip_tier: 'owner', theme: 'velora_purple', background_url: '',
      welcome_enabled: true, welcome_message: 'أهلاً بكم في Velora', image_url: '',
    },
    {
      id: 2, name: 'سهرة الخليج', description: 'طرب وشعر', online_count: '5', mic_count: 6,
      closed: false, protected: true, vip_tier: 'king', theme: 'royal_gold', background_url: '',
      welcome_enabled: true, welcome_message: '', image_url: '',
    },
    {
      id: 'music-3', name: 'Music Box', description: 'أغاني ومسابقات', online_count: 0, mic_count: 4,
      closed: true, protected: false, vip_tier: 'none', theme: 'ocean_blue', background_url: '',
      welcome_enabled: false, welcome_message: '', image_url: '',
    },
  ];
}

function accounts() {
  return [
    { id: 101, username: 'tilmo_owner', password: 'owner-pass', role: 'owner', vip_tier: 'owner', avatar: 1 },
    { id: 102, username: 'master_ali', password: 'master-pass', role: 'master', vip_tier: 'king', avatar: 5 },
    { id: 103, username: 'sara_admin', password: 'admin-pass', role: 'admin', vip_tier: 'queen', avatar: 12 },
    { id: 104, username: 'member_omar', password: 'member-pass', role: 'admin', vip_tier: 'none', avatar: 7 },
  ];
}

module.exports = { rooms, accounts };
