'use strict';
// Time-based one-time codes (RFC 6238): HMAC-SHA1, 30-second steps, 6 digits.

const crypto = require('crypto');

const STEP_SECONDS = 30;
const DIGITS = 6;

function base32Decode(text) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  const clean = String(text).toUpperCase().replace(/[=\s]/g, '');
  let bits = 0;
  let value = 0;
  const out = [];
  for (const ch of clean) {
    const index = alphabet.indexOf(ch);
    if (index < 0) throw new Error('bad base32 secret');
    value = (value << 5) | index;
    bits += 5;
    if (bits >= 8) {
      out.push((value >>> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  return Buffer.from(out);
}

function codeAt(secret, counter) {
  const message = Buffer.alloc(8);
  message.writeBigUInt64BE(BigInt(counter));
  const mac = crypto.createHmac('sha1', base32Decode(secret)).update(message).digest();
  const offset = mac[mac.length - 1] & 0x0f;
  const number = ((mac[offset] & 0x7f) << 24) | (mac[offset + 1] << 16) | (mac[offset + 2] << 8) | mac[offset + 3];
  return String(number % 10 ** DIGITS).padStart(DIGITS, '0');
}

function totp(secret, timeMs = Date.now()) {
  return codeAt(secret, Math.floor(timeMs / 1000 / STEP_SECONDS));
}

// Accepts the current step and one step either side, for clocks a little apart.
function verifyTotp(secret, code, timeMs = Date.now()) {
  const given = String(code || '').replace(/\s/g, '');
  if (!/^\d{6}$/.test(given)) return false;
  const counter = Math.floor(timeMs / 1000 / STEP_SECONDS);
  for (const c of [counter - 1, counter, counter + 1]) {
    const expected = codeAt(secret, c);
    if (crypto.timingSafeEqual(Buffer.from(expected), Buffer.from(given))) return true;
  }
  return false;
}

module.exports = { totp, verifyTotp, codeAt, base32Decode };
