'use strict';
// Seeded rooms of the lobby: one of each card look (VIP tiers, an unknown tier, protected,
// closed, counts as numbers and as text, pictures, backgrounds and themes).

function rooms() {
  return [
    {
      id: 1, name: 'Velora Lounge', description: 'غرفة السهر والدردشة', online_count: 12, mic_count: 8,
      closed: false, protected: false, vip_tier: 'owner', theme: 'velora_purple', background_url: '',
      welcome_enabled: true, welcome_message: 'أهلاً بكم في Velora', image_url: '',
    },
    {
      id: 2, name: 'سهرة الخليج', description: 'طرب وشعر', online_count: '5', mic_count: 6,
      closed: false, protected: true, vip_tier: 'king', theme: 'emerald_gold',
      background_url: 'https://media.tilmo.example/backgrounds/gulf.jpg',
      welcome_enabled: true, welcome_message: '', image_url: 'https://media.tilmo.example/rooms/gulf.png',
    },
    {
      id: 'music-3', name: 'Music Box', description: 'أغاني ومسابقات', online_count: 0, mic_count: 4,
      closed: true, protected: false, vip_tier: 'none', theme: 'ocean_cyan', background_url: '',
      welcome_enabled: false, welcome_message: '', image_url: '',
    },
    {
      id: 4, name: 'Queen Garden', description: 'لقاء البنات والورد', online_count: 7, mic_count: 6,
      closed: false, protected: false, vip_tier: 'queen', theme: 'rose_velvet', background_url: '',
      welcome_enabled: true, welcome_message: 'نورتونا', image_url: 'http://media.tilmo.example/rooms/garden.png',
    },
    {
      id: 5, name: 'Diamond Hall', description: '', online_count: '3.5', mic_count: 10,
      closed: false, protected: true, vip_tier: 'diamond', theme: 'midnight_black', background_url: '',
      welcome_enabled: true, welcome_message: '', image_url: '',
    },
    {
      id: 6, name: 'القهوة العربية', description: 'سوالف الصباح مع فنجان', online_count: '21', mic_count: 4,
      closed: false, protected: false, vip_tier: 'none', theme: 'soft_cream', background_url: '',
      welcome_enabled: true, welcome_message: '', image_url: '',
    },
    {
      id: 7, name: 'Study Corner', description: 'Quiet voice study room', mic_count: 2,
      closed: false, protected: false, vip_tier: 'none', theme: 'Velora_White',
      welcome_enabled: true, welcome_message: '',
    },
    {
      id: 8, name: 'ليالي الطرب', description: 'مغلقة للصيانة', online_count: 'x', mic_count: 6,
      closed: true, protected: true, vip_tier: 'owner', theme: 'crimson_velora', background_url: '',
      welcome_enabled: true, welcome_message: '', image_url: '',
    },
  ];
}

module.exports = { rooms };
