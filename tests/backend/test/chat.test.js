'use strict';
// The chat as two or three clients see it through the double.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDouble, connect } = require('./helpers');

const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');

let double;
test.before(async () => {
  double = await startDouble();
});
test.after(() => double.close());
// Each case starts from the seed (subtests share their parent's state).
function scenario(name, fn) {
  test(name, async (t) => {
    await double.post('/__test/reset');
    await fn(t);
  });
}

async function enter(fields) {
  const session = await double.login(fields);
  const client = await connect(double, session);
  return { session, client };
}

const staff = () => enter({ type: 'member', nickname: 'sara_admin', password: 'admin-pass' });
const owner = () => enter({ type: 'member', nickname: 'master_ali', password: 'master-pass' });

scenario('a public message reaches the room and the history in the form the client reads', async () => {
  const a = await enter({ nickname: 'علي' });
  const b = await enter({ nickname: 'منى' });
  const sent = await a.client.emit('chat:send', { body: '  مرحبا  ', kind: 'text', textColor: '#FFD56B', textBold: true });
  assert.equal(sent.ok, true);
  await b.client.next('chat:refresh', (d) => d.messageId === sent.data.id);
  const history = await b.client.emit('chat:history', {});
  assert.equal(history.data.length, 1);
  const m = history.data[0];
  assert.deepEqual(
    { body: m.body, kind: m.kind, sender_id: m.sender_id, recipient_id: m.recipient_id, text_color: m.text_color,
      text_bold: m.text_bold, nickname: m.nickname, role: m.role },
    { body: '  مرحبا  ', kind: 'text', sender_id: a.session.id, recipient_id: null, text_color: '#FFD56B',
      text_bold: true, nickname: 'علي', role: 'visitor' });
  assert.match(m.created_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.equal(m.room_id, undefined);
});

scenario('messages sent in one millisecond still sort by time as text', async () => {
  const a = await enter({ nickname: 'علي' });
  await Promise.all([1, 2, 3, 4].map((n) => a.client.emit('chat:send', { body: `m${n}` })));
  const history = (await a.client.emit('chat:history', {})).data;
  const times = history.map((m) => m.created_at);
  assert.deepEqual([...times].sort(), times);
  assert.equal(new Set(times).size, 4);
});

scenario('refused sends name the reason in Arabic and store nothing', async (t) => {
  const a = await enter({ nickname: 'علي' });
  const b = await enter({ nickname: 'منى' });
  const cases = [
    ['blank text', { body: '   ' }, 'لا يمكن إرسال رسالة فارغة'],
    ['no body', { kind: 'text' }, 'الطلب غير صالح'],
    ['unknown kind', { body: 'x', kind: 'voice' }, 'نوع الرسالة غير مدعوم'],
    ['too long', { body: 'x'.repeat(2001) }, 'الرسالة طويلة جداً، الحد الأقصى 2000 حرف'],
    ['short colour', { body: 'x', textColor: '#FFF' }, 'لون النص غير صالح'],
    ['picture without a tier', { body: '/media/x.png', kind: 'image' }, 'إرسال الصور في الشات ميزة حصرية لمشتركي VIP ومالك التطبيق'],
    ['private to oneself', { body: 'x', recipientId: a.session.id }, 'لا يمكنك مراسلة نفسك'],
    ['private to someone gone', { body: 'x', recipientId: 's_gone' }, 'المستخدم غير متواجد في الغرفة'],
    ['visitor to visitor while private is off', { body: 'x', recipientId: b.session.id },
      'الخاص مقفول حالياً؛ يمكنك الرد فقط إذا راسلك أحد المشرفين'],
    ['reply to a message that is not there', { body: 'x', replyId: 999 }, 'الرسالة التي ترد عليها لم تعد موجودة'],
  ];
  for (const [name, payload, error] of cases) {
    await t.test(name, async () => {
      assert.deepEqual(await a.client.emit('chat:send', payload), { ok: false, error });
    });
  }
  assert.equal((await a.client.emit('chat:history', {})).data.length, 0);
});

scenario('private messages: staff open the conversation, the visitor may answer, others never see it', async () => {
  const s = await staff();
  const v = await enter({ nickname: 'زائر' });
  const other = await enter({ nickname: 'آخر' });
  const first = await s.client.emit('chat:send', { body: 'أهلاً', recipientId: v.session.id });
  assert.equal(first.ok, true);
  const notify = await v.client.next('chat:private_notify');
  assert.equal(notify.fromId, s.session.id);
  const presence = (await v.client.emit('presence:list', {})).data;
  assert.deepEqual(presence.repliedStaffIds, [s.session.id]);
  const notices = (await v.client.emit('notifications:list', {})).data;
  assert.equal(notices.length, 1);
  assert.equal(notices[0].kind, 'private');
  assert.equal(notices[0].read_at, null);

  assert.equal((await v.client.emit('chat:send', { body: 'شكراً', recipientId: s.session.id })).ok, true);
  await s.client.next('chat:private_notify', (d) => d.fromId === v.session.id);
  // No room-wide refresh for a private message.
  assert.equal(other.client.count('chat:refresh'), 0);
  assert.equal((await other.client.emit('chat:history', {})).data.length, 0);
  const mine = (await v.client.emit('chat:history', {})).data;
  assert.deepEqual(mine.map((m) => [m.sender_id, m.recipient_id]),
    [[s.session.id, v.session.id], [v.session.id, s.session.id]]);
});

scenario('the room and the owner decide whether visitors write privately and publicly', async () => {
  const v = await enter({ nickname: 'زائر' });
  const w = await enter({ nickname: 'زائر2' });
  await double.post('/__test/app', { visitor_private_chat: true });
  assert.equal((await v.client.emit('presence:list', {})).data.privateEnabled, true);
  assert.equal((await v.client.emit('chat:send', { body: 'x', recipientId: w.session.id })).ok, true);
  await double.post('/__test/room/patch', { roomId: 1, private_enabled: false, allow_text: false });
  assert.equal((await v.client.emit('presence:list', {})).data.privateEnabled, false);
  assert.equal((await v.client.emit('chat:send', { body: 'x', recipientId: w.session.id })).ok, false);
  assert.deepEqual(await v.client.emit('chat:send', { body: 'عام' }), { ok: false, error: 'الشات العام مقفول على الزوار' });
  const s = await staff();
  assert.equal((await s.client.emit('chat:send', { body: 'الإدارة تكتب' })).ok, true);
});

scenario('mentions reach the mentioned users in the room only, never the sender', async () => {
  const a = await enter({ nickname: 'علي' });
  const b = await enter({ nickname: 'منى' });
  const c = await enter({ nickname: 'سعد' });
  const sent = await a.client.emit('chat:send', { body: '@منى تعالي', mentions: [b.session.id, a.session.id, 's_gone'] });
  const mention = await b.client.next('chat:mention');
  assert.deepEqual({ from: mention.fromNickname, body: mention.body }, { from: 'علي', body: '@منى تعالي' });
  // A mention goes out before the room's refresh, so the refresh marks that none is coming.
  for (const x of [a, c]) await x.client.next('chat:refresh', (d) => d.messageId === sent.data.id);
  assert.equal(a.client.count('chat:mention') + c.client.count('chat:mention'), 0);
  // A private message carries no mentions.
  const s = await staff();
  await s.client.emit('chat:send', { body: 'x', recipientId: a.session.id, mentions: [b.session.id] });
  await a.client.next('chat:private_notify');
  assert.equal(b.client.count('chat:mention'), 1);
});

scenario('a reply names the message it answers', async () => {
  const a = await enter({ nickname: 'علي' });
  const first = await a.client.emit('chat:send', { body: 'سؤال' });
  await a.client.emit('chat:send', { body: 'جواب', replyId: String(first.data.id) });
  const history = (await a.client.emit('chat:history', {})).data;
  assert.equal(history[1].reply_id, first.data.id);
});

scenario('who may delete and clear, checked on the server', async (t) => {
  const v = await enter({ nickname: 'زائر' });
  const w = await enter({ nickname: 'زائر2' });
  const s = await staff();
  const m = await owner();
  const byV = (await v.client.emit('chat:send', { body: 'من الزائر' })).data.id;
  const byMaster = (await m.client.emit('chat:send', { body: 'من الماستر' })).data.id;
  const cases = [
    ['another visitor', w, byV, 'permission denied'],
    ['an admin on a higher rank', s, byMaster, 'permission denied'],
    ['a message that is not there', v, 12345, 'الرسالة غير موجودة'],
    ['the author', v, byV, null],
    ['staff with text.delete on a lower rank', m, byMaster, null],
  ];
  for (const [name, who, id, error] of cases) {
    await t.test(name, async () => {
      const reply = await who.client.emit('chat:delete', { id });
      assert.deepEqual(reply, error ? { ok: false, error } : { ok: true, data: { id } });
    });
  }
  const third = (await v.client.emit('chat:send', { body: 'ثالثة' })).data.id;
  assert.deepEqual(await s.client.emit('chat:delete', { id: third }), { ok: true, data: { id: third } });

  await v.client.emit('chat:send', { body: 'عام' });
  await s.client.emit('chat:send', { body: 'خاص', recipientId: v.session.id });
  assert.deepEqual(await v.client.emit('chat:clear', {}), { ok: false, error: 'permission denied' });
  // An admin lacks text.clear; a master has it.
  assert.equal((await s.client.emit('chat:clear', {})).ok, false);
  assert.deepEqual(await m.client.emit('chat:clear', {}), { ok: true, data: { cleared: 1 } });
  const left = (await v.client.emit('chat:history', {})).data;
  assert.deepEqual(left.map((x) => x.body), ['خاص']);
});

scenario('ignoring a user hides their messages from the one who ignores', async () => {
  const a = await enter({ nickname: 'علي' });
  const b = await enter({ nickname: 'منى' });
  await b.client.emit('chat:send', { body: 'من منى' });
  assert.deepEqual(await a.client.emit('chat:ignore', { targetId: b.session.id, enabled: true }),
    { ok: true, data: { targetId: b.session.id, enabled: true } });
  assert.deepEqual((await a.client.emit('chat:ignored', {})).data, [b.session.id]);
  assert.equal((await a.client.emit('chat:history', {})).data.length, 0);
  assert.equal((await b.client.emit('chat:history', {})).data.length, 1);
  assert.deepEqual(await a.client.emit('chat:ignore', { targetId: a.session.id, enabled: true }),
    { ok: false, error: 'لا يمكنك تجاهل نفسك' });
  // No private notice and no mention from someone ignored.
  await double.post('/__test/app', { visitor_private_chat: true });
  await b.client.emit('chat:send', { body: 'خاص', recipientId: a.session.id });
  const last = (await b.client.emit('chat:send', { body: '@علي', mentions: [a.session.id] })).data.id;
  // Pushes to one socket keep their order: once this one is in, the others would be too.
  await a.client.next('chat:refresh', (d) => d.messageId === last);
  assert.equal(a.client.count('chat:private_notify') + a.client.count('chat:mention'), 0);
  assert.equal((await a.client.emit('notifications:list', {})).data.length, 0);
  assert.equal((await a.client.emit('chat:history', {})).data.length, 0);
  await a.client.emit('chat:ignore', { targetId: b.session.id, enabled: false });
  assert.equal((await a.client.emit('chat:history', {})).data.length, 3);
});

scenario('a text-muted user cannot write until staff allow it again', async () => {
  const v = await enter({ nickname: 'زائر' });
  const s = await staff();
  const mute = (muted) => double.post('/admin/text-mute', { sessionId: v.session.id, muted }, s.session.token);
  assert.equal((await mute(true)).status, 200);
  assert.deepEqual(await v.client.emit('chat:send', { body: 'x' }), { ok: false, error: 'تم منعك من الكتابة في الشات بواسطة الإدارة' });
  assert.equal((await v.client.emit('presence:list', {})).data.users.find((u) => u.id === v.session.id).text_muted, true);
  await mute(false);
  assert.equal((await v.client.emit('chat:send', { body: 'x' })).ok, true);
});

scenario('a VIP sends a picture it uploaded; the picture is served back', async () => {
  const vip = await staff(); // sara_admin is a queen
  const up = await double.post('/profile/upload', { kind: 'chat', ext: 'png', base64: PNG.toString('base64') }, vip.session.token);
  assert.equal(up.status, 200);
  assert.match(up.data.url, /^\/media\/[0-9a-f]+\.png$/);
  const served = await fetch(double.url + up.data.url);
  assert.equal(served.headers.get('content-type'), 'image/png');
  assert.deepEqual(Buffer.from(await served.arrayBuffer()), PNG);
  assert.equal((await vip.client.emit('chat:send', { kind: 'image', body: up.data.url })).ok, true);
  assert.deepEqual(await vip.client.emit('chat:send', { kind: 'image', body: '/media/nothing.png' }),
    { ok: false, error: 'عنوان الصورة غير صالح، ارفع الصورة أولاً' });
  assert.deepEqual(await vip.client.emit('chat:send', { kind: 'image', body: 'http://elsewhere.example/a.png' }),
    { ok: false, error: 'عنوان الصورة غير صالح، ارفع الصورة أولاً' });
});

scenario('uploads are checked for who sends them, size and content', async (t) => {
  const vip = await staff();
  const v = await enter({ nickname: 'زائر' });
  const big = Buffer.alloc(5242881, 0);
  PNG.copy(big);
  const exact = Buffer.alloc(5242880, 0);
  PNG.copy(exact);
  const cases = [
    ['a picture of exactly 5 MiB', vip, { kind: 'chat', ext: 'png', base64: exact.toString('base64') }, 200, null],
    ['one byte more', vip, { kind: 'chat', ext: 'png', base64: big.toString('base64') }, 413, 'حجم الملف أكبر من 5 ميجا'],
    ['not a picture', vip, { kind: 'chat', ext: 'png', base64: Buffer.from('hello').toString('base64') }, 415,
      'الملف ليس صورة مدعومة (PNG أو JPEG أو GIF أو WebP)'],
    ['a path in the extension', vip, { kind: 'chat', ext: '../x', base64: PNG.toString('base64') }, 400, 'امتداد الملف غير صالح'],
    ['broken Base64', vip, { kind: 'chat', ext: 'png', base64: 'a b c' }, 400, 'بيانات الملف غير صالحة'],
    ['empty', vip, { kind: 'chat', ext: 'png', base64: '' }, 400, 'الملف فارغ'],
    ['unknown kind', vip, { kind: 'script', ext: 'png', base64: PNG.toString('base64') }, 400, 'نوع الرفع غير معروف'],
    ['a chat picture from a visitor', v, { kind: 'chat', ext: 'png', base64: PNG.toString('base64') }, 403,
      'إرسال الصور في الشات ميزة حصرية لمشتركي VIP ومالك التطبيق'],
    ['a profile picture without an account', v, { kind: 'avatar', ext: 'png', base64: PNG.toString('base64') }, 403,
      'رفع ملفات البروفايل متاح لأصحاب الحسابات فقط'],
  ];
  for (const [name, who, body, status, error] of cases) {
    await t.test(name, async () => {
      const r = await double.post('/profile/upload', body, who.session.token);
      assert.equal(r.status, status);
      if (error) assert.deepEqual(r.data, { error });
    });
  }
  const dead = await double.post('/profile/upload', { kind: 'chat', ext: 'png', base64: PNG.toString('base64') }, 'nope');
  assert.deepEqual(dead, { status: 401, data: { error: 'invalid session' } });
});

scenario('an uploaded avatar becomes the account picture in presence', async () => {
  const vip = await staff();
  const up = await double.post('/profile/upload', { kind: 'avatar', ext: 'png', base64: PNG.toString('base64') }, vip.session.token);
  const me = (await vip.client.emit('presence:list', {})).data.users.find((u) => u.id === vip.session.id);
  assert.equal(me.custom_avatar_url, up.data.url);
});
