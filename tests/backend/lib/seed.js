'use strict';
// Seeded rooms of the lobby.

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

module.exports = { rooms };
