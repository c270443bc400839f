'use strict';
// VIP profiles of the seeded accounts: texts, card look, gallery, posts, visitors and likes.
// An account without a seeded profile starts empty. Uploads of the kinds "cover", "song" and
// "gallery" land here (routes/47-media.js calls applyUpload).

const EFFECTS = ['lightning', 'velora_fire', 'butterflies', 'cosmic_meteors', 'energy_aura'];
const THEMES = ['velora_velvet', 'imperial_gold', 'holo_glass', 'neon_crystal'];
const MAX_TEXT = 500;
const MAX_VISITORS = 20;

const PROFILE_TEXTS = {
  profileNotFound: 'البروفايل غير موجود',
  profileNeedsAccount: 'البروفايل متاح لأصحاب الحسابات فقط',
  profileVipOnly: 'تعديل البروفايل الفاخر ميزة حصرية لمشتركي VIP',
  badProfileField: 'قيمة غير صالحة في بيانات البروفايل',
  badProfileEffect: 'أنيميشن الكارت غير معروف',
  badProfileTheme: 'خامة الكارت غير معروفة',
  emptyPost: 'لا يمكن نشر بوست فارغ',
  postNotFound: 'البوست غير موجود',
  photoNotFound: 'الصورة غير موجودة',
};

function empty() {
  return {
    bio: '', country: '', age: null, job: '', quote: '', profileEffect: null, profileTheme: null,
    coverUrl: '', profileSongUrl: '', profileSongTitle: '', vipOnlyPrivate: false, stealthVisit: false,
    views: 0, micTalks: 0, bans: 0, daysRemaining: 0, likes: new Set(), photos: [], posts: [], visitors: [],
  };
}

function seeded() {
  const map = new Map();
  const king = empty();
  Object.assign(king, {
    bio: 'صوت الليل وسهرات الطرب', country: 'السعودية', age: 29, job: 'مهندس صوت',
    quote: 'الكلمة الطيبة صدقة', profileEffect: 'lightning', profileTheme: 'holo_glass',
    views: 1520, micTalks: 87, bans: 0, daysRemaining: 23,
    photos: [
      { id: 1, image_url: 'https://media.tilmo.example/gallery/king_1.jpg' },
      { id: 2, image_url: 'https://media.tilmo.example/gallery/king_2.jpg' },
    ],
    posts: [
      { id: 1, content: 'مساء الخير على أحلى روم 🌙', image_url: '', created_at: '2025-03-01T18:04:09Z' },
    ],
    visitors: [
      { visitor_account_id: 103, visitor_name: 'sara_admin', visitor_avatar: 12, visitor_vip_tier: 'queen',
        visited_at: '2025-03-01T18:04:09.120Z' },
      { visitor_account_id: 104, visitor_name: 'member_omar', visitor_avatar: 7, visitor_vip_tier: 'none',
        visited_at: '2025-02-27T09:30:00.000Z' },
    ],
  });
  map.set('102', king);
  const queen = empty();
  Object.assign(queen, { bio: 'ملكة الورد', country: 'مصر', profileTheme: 'neon_crystal', daysRemaining: 5, bans: 2 });
  map.set('103', queen);
  return map;
}

function define(ctx) {
  ctx.state.define('profiles', () => seeded()); // accountId -> profile
  ctx.state.define('profileCounters', () => ({ photo: 100, post: 100 }));
}

function profileOf(ctx, accountId) {
  const key = String(accountId);
  let p = ctx.state.profiles.get(key);
  if (!p) {
    p = empty();
    ctx.state.profiles.set(key, p);
  }
  return p;
}

// A stored upload of a profile kind: the cover, the song or a new gallery photo.
function applyUpload(ctx, accountId, kind, url, title) {
  const p = profileOf(ctx, accountId);
  if (kind === 'cover') p.coverUrl = url;
  if (kind === 'song') {
    p.profileSongUrl = url;
    if (typeof title === 'string' && title.trim()) p.profileSongTitle = title.trim();
  }
  if (kind === 'gallery') {
    ctx.state.profileCounters.photo += 1;
    p.photos.unshift({ id: ctx.state.profileCounters.photo, image_url: url });
  }
}

module.exports = { applyUpload, EFFECTS, THEMES, MAX_TEXT, MAX_VISITORS, PROFILE_TEXTS, define, profileOf };
