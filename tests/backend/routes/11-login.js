'use strict';
// POST /login: visitors by nickname, members (staff accounts) by nickname and password, and
// the app owner with a one-time code or a trusted-device token. Protected rooms also need
// their room password, whatever the way in.
//
// Owner: a sign-in of the owner account (type "owner", or "member" with the owner's name)
// needs a trusted-device token issued earlier or a valid one-time code; otherwise it is
// refused with a text that holds "OTP". With "trustDevice" true a successful owner
// sign-in returns a new "deviceToken"; a token that was used is replaced by the new one.
//
// The session keeps the caller's network address and, for a trusted owner device, the device,
// for "user:info" and for bans. Maintenance lets only the owner in; kicks and bans that still
// run keep their user out.

const crypto = require('crypto');
const { publicSession } = require('./10-core');
const { roomPasswords } = require('../lib/room_passwords');
const { verifyTotp } = require('../lib/totp');
const sanctions = require('../lib/sanctions');
const { TEXTS } = require('../lib/texts');

const TYPES = new Set(['visitor', 'member', 'owner']);

class Refusal extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

function hash(token) {
  return crypto.createHash('sha256').update(String(token)).digest('hex');
}

function same(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

function clampAvatar(value) {
  const n = Number(value);
  if (!Number.isInteger(n)) return 1;
  return Math.min(34, Math.max(1, n));
}

function text(value) {
  return typeof value === 'string' ? value : '';
}

// The owner account may only come in with a trusted device or a fresh one-time code.
function checkOwnerFactor(ctx, account, body) {
  const token = typeof body.deviceToken === 'string' ? body.deviceToken : '';
  if (token) {
    const device = ctx.state.trustedDevices.find((d) => d.accountId === account.id && d.tokenHash === hash(token));
    if (device) return device;
  }
  const otp = text(body.otp).trim();
  if (!otp) throw new Refusal(401, TEXTS.otpRequired);
  if (!verifyTotp(account.otp_secret, otp)) throw new Refusal(401, TEXTS.otpInvalid);
  return null;
}

// Issues the device token the client stores for the owner's next sign-in.
function trustDevice(ctx, account, device, body) {
  const token = ctx.state.newToken();
  const label = typeof body.deviceLabel === 'string' ? body.deviceLabel : undefined;
  const now = Date.now();
  if (device) {
    device.tokenHash = hash(token);
    device.lastUsedAt = now;
    if (label !== undefined) device.label = label;
  } else {
    ctx.state.trustedDevices.push({
      id: ctx.state.newId('dev'), accountId: account.id, label, tokenHash: hash(token), createdAt: now, lastUsedAt: now,
    });
  }
  return token;
}

function signIn(ctx, body, client = {}) {
  const type = body.type;
  if (!TYPES.has(type)) throw new Refusal(400, TEXTS.unknownSignInType);
  const room = ctx.state.room(body.roomId);
  if (!room) throw new Refusal(404, TEXTS.roomNotFound);
  if (room.protected === true) {
    const expected = ctx.state.roomPasswords[String(room.id)];
    if (expected === undefined || !same(text(body.roomPassword), expected))
      throw new Refusal(403, TEXTS.wrongRoomPassword);
  }
  const nickname = text(body.nickname).trim();
  if (!nickname) throw new Refusal(400, TEXTS.nicknameRequired);
  const account = ctx.state.accounts.find((a) => a.username === nickname);

  let role = 'visitor';
  let accountId = null;
  let deviceToken;
  let device = null;
  if (type === 'visitor') {
    if (account) throw new Refusal(403, TEXTS.nicknameReserved);
  } else {
    if (!account || !same(text(body.password), account.password))
      throw new Refusal(401, TEXTS.wrongCredentials);
    if (account.enabled === false) throw new Refusal(403, TEXTS.accountDisabled);
    const isOwner = account.role === 'owner';
    if (type === 'owner' && !isOwner) throw new Refusal(403, TEXTS.notAppOwner);
    if (isOwner) {
      device = checkOwnerFactor(ctx, account, body);
      if (body.trustDevice === true) deviceToken = trustDevice(ctx, account, device, body);
      else if (device) device.lastUsedAt = Date.now();
      if (!device && deviceToken !== undefined) device = ctx.state.trustedDevices.find((d) => d.tokenHash === hash(deviceToken));
    }
    role = account.role;
    accountId = account.id;
  }
  if (room.closed === true && role !== 'owner') throw new Refusal(403, TEXTS.roomClosed);
  if (role !== 'owner') {
    if (ctx.state.appSettings && ctx.state.appSettings.maintenance === true) throw new Refusal(503, TEXTS.maintenance);
    const banned = sanctions.refusalFor(ctx, {
      nickname, accountId, ip: client.ip || null, device: client.ip ? `ip:${client.ip}` : null, roomId: String(room.id),
    });
    if (banned) throw new Refusal(403, banned);
  }

  const session = {
    id: ctx.state.newId('s'), token: ctx.state.newToken(), nickname, avatar: clampAvatar(body.avatar), role,
    roomId: String(room.id), accountId, ip: client.ip || null,
    // Without a registered device the network address stands for the machine.
    device: device ? device.id : client.ip ? `ip:${client.ip}` : null, hasDevice: !!device,
  };
  ctx.state.sessions.set(session.token, session);
  const reply = publicSession(session);
  if (deviceToken !== undefined) reply.deviceToken = deviceToken;
  return reply;
}

// The caller's address; a test can stand in another machine's (POST /__test/client-ip).
function clientIp(ctx, req) {
  if (ctx.testMode && ctx.clientIp) return ctx.clientIp;
  const raw = String((req.socket && req.socket.remoteAddress) || '');
  return raw.startsWith('::ffff:') ? raw.slice(7) : raw || null;
}

function rest(app, ctx) {
  ctx.state.define('roomPasswords', () => roomPasswords());
  // {id, accountId, label, tokenHash, createdAt, lastUsedAt}; only hashes of tokens are kept.
  ctx.state.define('trustedDevices', () => []);

  app.post('/login', (req, res) => {
    const body = req.body && typeof req.body === 'object' ? req.body : {};
    try {
      res.json(signIn(ctx, body, { ip: clientIp(ctx, req) }));
    } catch (e) {
      if (!(e instanceof Refusal)) throw e;
      res.status(e.status).json({ error: e.message });
    }
  });
}

module.exports = { rest, signIn };
