'use strict';
// VIP profiles through the double: visits, likes, uploads that change the profile, posts and the
// editor's save.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDouble } = require('./helpers');

const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');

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

const member = (nickname, password) => double.login({ type: 'member', nickname, password });
const king = () => member('master_ali', 'master-pass');
const queen = () => member('sara_admin', 'admin-pass');
const plain = () => member('member_omar', 'member-pass');

const UPDATE = {
  bio: ' جديد ', country: 'مصر', age: 30, job: '', quote: '', profileSongTitle: '',
  profileEffect: 'energy_aura', profileTheme: 'imperial_gold', vipOnlyPrivate: true, stealthVisit: false,
};

scenario('a visit counts the view and lists the visitor first; the own profile can be edited', async () => {
  const k = await king();
  const q = await queen();
  const seen = await double.get('/profile/102', q.token);
  assert.equal(seen.status, 200);
  assert.equal(seen.data.isOwnProfile, false);
  assert.equal(seen.data.canEdit, false);
  assert.equal(seen.data.stats.views, 1521);
  assert.equal(seen.data.visitors[0].visitor_name, 'sara_admin');
  assert.equal(seen.data.visitors.filter((v) => v.visitor_name === 'sara_admin').length, 1);
  const own = await double.get('/profile/102', k.token);
  assert.equal(own.data.isOwnProfile, true);
  assert.equal(own.data.canEdit, true);
  assert.equal(own.data.stats.views, 1521, 'the own visit is not counted');
  assert.deepEqual((await double.get('/profile/9999', k.token)).status, 404);
  assert.equal((await double.get('/profile/102')).status, 401);
});

scenario('a like toggles and answers the count', async () => {
  const q = await queen();
  const first = await double.post('/profile/like', { accountId: 102 }, q.token);
  assert.deepEqual(first.data, { liked: true, likesCount: 1 });
  const again = await double.post('/profile/like', { accountId: '102' }, q.token);
  assert.deepEqual(again.data, { liked: false, likesCount: 0 });
  assert.equal((await double.post('/profile/like', { accountId: null }, q.token)).status, 404);
});

scenario('cover, song and gallery uploads change the profile; post pictures only store', async () => {
  const k = await king();
  const up = (kind, extra = {}) => double.post('/profile/upload', { kind, ext: 'png', base64: PNG.toString('base64'), ...extra }, k.token);
  const cover = await up('cover');
  const gallery = await up('gallery');
  const song = await up('song', { ext: 'mp3', title: ' أغنيتي ' });
  const post = await up('post');
  assert.equal(post.status, 200);
  const p = (await double.get('/profile/102', k.token)).data;
  assert.equal(p.coverUrl, cover.data.url);
  assert.equal(p.photos[0].image_url, gallery.data.url);
  assert.equal(p.photos.length, 3);
  assert.equal(p.profileSongUrl, song.data.url);
  assert.equal(p.profileSongTitle, 'أغنيتي');
  assert.equal(p.posts.length, 1);
});

scenario('posts: text or picture, deleted by id; only VIP accounts change a profile', async () => {
  const k = await king();
  assert.equal((await double.post('/profile/post', { content: '   ' }, k.token)).status, 400);
  const pic = await double.post('/profile/upload', { kind: 'post', ext: 'png', base64: PNG.toString('base64') }, k.token);
  assert.equal((await double.post('/profile/post', { content: '', imageUrl: pic.data.url }, k.token)).status, 200);
  assert.equal((await double.post('/profile/post', { content: 'x', imageUrl: 'javascript:1' }, k.token)).status, 400);
  let p = (await double.get('/profile/102', k.token)).data;
  assert.equal(p.posts[0].image_url, pic.data.url);
  assert.equal((await double.post('/profile/post/delete', { id: p.posts[0].id }, k.token)).status, 200);
  assert.equal((await double.post('/profile/photo/delete', { id: 1 }, k.token)).status, 200);
  assert.equal((await double.post('/profile/photo/delete', { id: 1 }, k.token)).status, 404);
  p = (await double.get('/profile/102', k.token)).data;
  assert.equal(p.posts.length, 1);
  assert.equal(p.photos.length, 1);
  const o = await plain();
  assert.equal((await double.post('/profile/post', { content: 'hi' }, o.token)).status, 403);
  assert.equal((await double.post('/profile/update', UPDATE, o.token)).status, 403);
});

scenario('the editor save stores all ten values and refuses bad ones', async () => {
  const q = await queen();
  assert.equal((await double.post('/profile/update', UPDATE, q.token)).status, 200);
  const p = (await double.get('/profile/103', q.token)).data;
  assert.equal(p.bio, 'جديد');
  assert.equal(p.age, 30);
  assert.equal(p.profileEffect, 'energy_aura');
  assert.equal(p.vipOnlyPrivate, true);
  for (const bad of [{ age: 25.5 }, { age: '25' }, { profileEffect: 'x' }, { profileTheme: 'x' }, { stealthVisit: 'yes' }, { bio: 7 }]) {
    const r = await double.post('/profile/update', { ...UPDATE, ...bad }, q.token);
    assert.equal(r.status, 400, JSON.stringify(bad));
  }
  assert.equal((await double.post('/profile/update', { ...UPDATE, age: null }, q.token)).status, 200);
});

scenario('a stealth visitor counts as a view but is not listed', async () => {
  const k = await king();
  await double.post('/profile/update', { ...UPDATE, stealthVisit: true }, k.token);
  const q = await queen();
  await double.get('/profile/102', q.token); // queen visits king: listed
  await double.get('/profile/103', k.token); // king visits queen in stealth
  const p = (await double.get('/profile/103', q.token)).data;
  assert.equal(p.visitors.length, 0);
  assert.equal(p.stats.views, 1);
});
