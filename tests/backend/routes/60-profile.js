'use strict';
// VIP profiles:
//   GET  /profile/:id              the record of an account's profile; a visit counts the view
//                                  and lists the visitor (not on the own profile, not in stealth)
//   POST /profile/like {accountId} toggles the viewer's like: {liked, likesCount}
//   POST /profile/post {content, imageUrl?}, /profile/post/delete {id}, /profile/photo/delete {id}
//   POST /profile/update {bio, country, age, job, quote, profileSongTitle, profileEffect,
//                         profileTheme, vipOnlyPrivate, stealthVisit}
// Changes concern the account of the session that sends them. Uploads are in 47-media.js.

const { Refusal } = require('../lib/room_rules');
const { requireSession } = require('../lib/auth');
const { guarded, body } = require('../lib/http');
const room = require('../lib/room');
const media = require('../lib/media');
const profiles = require('../lib/profiles');

const T = profiles.PROFILE_TEXTS;

function refuse(status, text) {
  throw new Refusal(status, text);
}

function accountById(ctx, id) {
  return ctx.state.accounts.find((a) => String(a.id) === String(id)) || null;
}

function tierOf(account) {
  if (account.role === 'owner') return 'owner';
  const tier = String(account.vip_tier || 'none').toLowerCase();
  return ['owner', 'king', 'queen'].includes(tier) ? tier : 'none';
}

// The account a changing request concerns; VIP tiers and the owner only.
function editor(ctx, session) {
  const account = room.account(ctx, session);
  if (!account) refuse(403, T.profileNeedsAccount);
  if (tierOf(account) === 'none') refuse(403, T.profileVipOnly);
  return account;
}

function record(ctx, session, account) {
  const p = profiles.profileOf(ctx, account.id);
  const own = session.accountId !== null && session.accountId !== undefined &&
    String(session.accountId) === String(account.id);
  const canEdit = own && tierOf(account) !== 'none';
  return {
    accountId: account.id,
    nickname: account.username,
    vipTier: account.vip_tier || 'none',
    role: account.role,
    profileEffect: p.profileEffect,
    profileTheme: p.profileTheme,
    coverUrl: p.coverUrl,
    customAvatarUrl: account.custom_avatar_url || '',
    avatar: account.avatar,
    stats: { views: p.views, micTalks: p.micTalks, likes: p.likes.size, bans: p.bans },
    hasLiked: p.likes.has(likerKey(session)),
    isOwnProfile: own,
    canEdit,
    daysRemaining: p.daysRemaining,
    photos: p.photos,
    posts: p.posts,
    visitors: p.visitors.map(({ visitor_account_id, ...shown }) => shown),
    profileSongUrl: p.profileSongUrl,
    profileSongTitle: p.profileSongTitle,
    bio: p.bio,
    country: p.country,
    age: p.age,
    job: p.job,
    quote: p.quote,
    vipOnlyPrivate: p.vipOnlyPrivate,
    stealthVisit: p.stealthVisit,
  };
}

// A like belongs to the account, or to the session of a visitor without one.
function likerKey(session) {
  return session.accountId !== null && session.accountId !== undefined ? `a:${session.accountId}` : `s:${session.id}`;
}

function visit(ctx, session, account) {
  const viewer = room.account(ctx, session);
  if (viewer && String(viewer.id) === String(account.id)) return;
  const p = profiles.profileOf(ctx, account.id);
  p.views += 1;
  if (viewer && profiles.profileOf(ctx, viewer.id).stealthVisit) return;
  const key = viewer ? viewer.id : null;
  p.visitors = p.visitors.filter((v) => key === null || String(v.visitor_account_id) !== String(key));
  p.visitors.unshift({
    visitor_account_id: key,
    visitor_name: viewer ? viewer.username : session.nickname,
    visitor_avatar: viewer ? viewer.avatar : session.avatar || 1,
    visitor_vip_tier: viewer ? viewer.vip_tier || 'none' : 'none',
    visited_at: new Date().toISOString(),
  });
  p.visitors.length = Math.min(p.visitors.length, profiles.MAX_VISITORS);
}

function text(value, key) {
  if (typeof value !== 'string' || value.length > profiles.MAX_TEXT) refuse(400, `${T.badProfileField}: ${key}`);
  return value.trim();
}

function rest(app, ctx) {
  const auth = requireSession(ctx);

  app.get('/profile/:id', auth, guarded((req) => {
    const account = accountById(ctx, req.params.id);
    if (!account) refuse(404, T.profileNotFound);
    visit(ctx, req.session, account);
    return record(ctx, req.session, account);
  }));

  app.post('/profile/like', auth, guarded((req) => {
    const account = accountById(ctx, body(req).accountId);
    if (!account) refuse(404, T.profileNotFound);
    const p = profiles.profileOf(ctx, account.id);
    const key = likerKey(req.session);
    if (p.likes.has(key)) p.likes.delete(key);
    else p.likes.add(key);
    return { liked: p.likes.has(key), likesCount: p.likes.size };
  }));

  app.post('/profile/post', auth, guarded((req) => {
    const account = editor(ctx, req.session);
    const { content, imageUrl } = body(req);
    const words = text(content === undefined ? '' : content, 'content');
    if (imageUrl !== undefined && !media.isImageAddress(ctx, imageUrl)) refuse(400, `${T.badProfileField}: imageUrl`);
    if (!words && imageUrl === undefined) refuse(400, T.emptyPost);
    const p = profiles.profileOf(ctx, account.id);
    ctx.state.profileCounters.post += 1;
    p.posts.unshift({
      id: ctx.state.profileCounters.post, content: words, image_url: imageUrl || '', created_at: new Date().toISOString(),
    });
    return { ok: true };
  }));

  app.post('/profile/post/delete', auth, guarded((req) => {
    const account = editor(ctx, req.session);
    const p = profiles.profileOf(ctx, account.id);
    const id = body(req).id;
    const at = p.posts.findIndex((x) => String(x.id) === String(id));
    if (at < 0) refuse(404, T.postNotFound);
    p.posts.splice(at, 1);
    return { ok: true };
  }));

  app.post('/profile/photo/delete', auth, guarded((req) => {
    const account = editor(ctx, req.session);
    const p = profiles.profileOf(ctx, account.id);
    const id = body(req).id;
    const at = p.photos.findIndex((x) => String(x.id) === String(id));
    if (at < 0) refuse(404, T.photoNotFound);
    p.photos.splice(at, 1);
    return { ok: true };
  }));

  app.post('/profile/update', auth, guarded((req) => {
    const account = editor(ctx, req.session);
    const b = body(req);
    const next = {};
    for (const key of ['bio', 'country', 'job', 'quote', 'profileSongTitle']) next[key] = text(b[key], key);
    if (b.age !== null && !(Number.isInteger(b.age) && b.age >= 0 && b.age <= 150)) refuse(400, `${T.badProfileField}: age`);
    next.age = b.age;
    if (!profiles.EFFECTS.includes(b.profileEffect)) refuse(400, T.badProfileEffect);
    if (!profiles.THEMES.includes(b.profileTheme)) refuse(400, T.badProfileTheme);
    next.profileEffect = b.profileEffect;
    next.profileTheme = b.profileTheme;
    for (const key of ['vipOnlyPrivate', 'stealthVisit']) {
      if (typeof b[key] !== 'boolean') refuse(400, `${T.badProfileField}: ${key}`);
      next[key] = b[key];
    }
    Object.assign(profiles.profileOf(ctx, account.id), next);
    account.profile_effect = next.profileEffect;
    account.profile_theme = next.profileTheme;
    // The room shows the card's look in its people list.
    if (req.session.roomId !== undefined) room.presenceRefresh(ctx, req.session.roomId);
    return { ok: true };
  }));
}

function setup(ctx) {
  profiles.define(ctx);
}

module.exports = { rest, setup };
