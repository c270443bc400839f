'use strict';
// Uploaded files, kept in memory and served back at "/media/<name>". Names are made here
// (an id and the checked extension), never taken from the request.

const crypto = require('crypto');

const TYPES = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp',
  bmp: 'image/bmp', mp3: 'audio/mpeg', wav: 'audio/wav', m4a: 'audio/mp4', aac: 'audio/aac',
  ogg: 'audio/ogg', opus: 'audio/ogg', flac: 'audio/flac',
};
const IMAGE_EXTS = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp']);
// One flat class, so a 14 MB text is checked without deep backtracking.
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

function define(ctx) {
  ctx.state.define('media', () => new Map()); // name -> {bytes, contentType, kind, owner}
}

// Standard Base64 with padding, no line breaks; null when the text is not that.
function decodeBase64(text) {
  if (typeof text !== 'string' || text.length % 4 !== 0 || !BASE64.test(text)) return null;
  return Buffer.from(text, 'base64');
}

// The picture formats the chat accepts, told by their leading bytes.
function pictureType(bytes) {
  const starts = (...sig) => sig.every((b, i) => bytes[i] === b);
  if (starts(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)) return 'png';
  if (starts(0xff, 0xd8, 0xff)) return 'jpeg';
  if (starts(0x47, 0x49, 0x46, 0x38)) return 'gif';
  if (starts(0x52, 0x49, 0x46, 0x46) && bytes.slice(8, 12).toString('latin1') === 'WEBP') return 'webp';
  if (starts(0x42, 0x4d)) return 'bmp';
  return null;
}

function put(ctx, bytes, ext, fields = {}) {
  const name = `${crypto.randomBytes(8).toString('hex')}.${ext}`;
  ctx.state.media.set(name, { bytes, contentType: TYPES[ext] || 'application/octet-stream', ...fields });
  return `/media/${name}`;
}

function get(ctx, name) {
  return ctx.state.media.get(String(name)) || null;
}

// A picture this server stores (the "/media/<name>" path an upload returns), or an https
// address.
function isImageAddress(ctx, address) {
  if (typeof address !== 'string' || !address) return false;
  const local = /^\/media\/([A-Za-z0-9]+\.[a-z0-9]+)$/.exec(address);
  if (local) {
    const file = get(ctx, local[1]);
    return !!file && file.contentType.startsWith('image/');
  }
  return /^https:\/\/[^\s/]+\/\S*$/.test(address);
}

module.exports = { TYPES, IMAGE_EXTS, define, decodeBase64, pictureType, put, get, isImageAddress };
