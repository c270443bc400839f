'use strict';
// Stored files and the music tone as a player reads them: whole, or by the range it asks for.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDouble } = require('./helpers');

let double;
test.before(async () => {
  double = await startDouble();
});
test.after(() => double.close());

async function fetchBytes(path, headers = {}, method = 'GET') {
  const res = await fetch(double.url + path, { method, headers });
  return { status: res.status, headers: res.headers, bytes: Buffer.from(await res.arrayBuffer()) };
}

// 300 bytes whose value tells where each one lies.
const file = Buffer.from(Array.from({ length: 300 }, (_, i) => i % 251));

test('a stored file answers each range the way a file server does', async () => {
  await double.post('/__test/reset');
  const { url } = (await double.post('/__test/media', { base64: file.toString('base64'), ext: 'mp3' })).data;
  const cases = [
    // [what is asked, status, Content-Range, the bytes that come]
    ['no range', undefined, 200, null, file],
    ['from the header on', 'bytes=44-', 206, 'bytes 44-299/300', file.subarray(44)],
    ['the header', 'bytes=0-43', 206, 'bytes 0-43/300', file.subarray(0, 44)],
    ['the last ten', 'bytes=-10', 206, 'bytes 290-299/300', file.subarray(290)],
    ['an end past the file', 'bytes=250-999', 206, 'bytes 250-299/300', file.subarray(250)],
    ['past the end', 'bytes=300-', 416, 'bytes */300', Buffer.alloc(0)],
    ['another unit', 'items=0-10', 200, null, file],
  ];
  for (const [name, range, status, contentRange, bytes] of cases) {
    const r = await fetchBytes(url, range === undefined ? {} : { Range: range });
    assert.equal(r.status, status, name);
    assert.equal(r.headers.get('accept-ranges'), 'bytes', name);
    assert.equal(r.headers.get('content-range'), contentRange, name);
    assert.equal(r.headers.get('content-type'), 'audio/mpeg', name);
    if (status !== 416) assert.equal(r.headers.get('content-length'), String(bytes.length), name);
    assert.deepEqual(r.bytes, bytes, name);
  }
  const head = await fetchBytes(url, {}, 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.headers.get('content-length'), '300');
  assert.equal(head.bytes.length, 0);
});

test('the music tone is read past its header by range', async () => {
  await double.post('/__test/reset');
  await double.post('/__test/music', { toneSeconds: 8 });
  const whole = await fetchBytes('/media/music/1.wav');
  assert.equal(whole.status, 200);
  assert.equal(whole.bytes.length, 352844);
  const rest = await fetchBytes('/media/music/1.wav', { Range: 'bytes=44-' });
  assert.equal(rest.status, 206);
  assert.equal(rest.headers.get('content-range'), 'bytes 44-352843/352844');
  assert.deepEqual(rest.bytes, whole.bytes.subarray(44));
});
