'use strict';
// POST /profile/upload {kind, ext, base64[, title]}: stores the file in memory and answers
// {url} with the path it is served at (GET /media/<name>). Chat pictures are for VIP tiers
// and the owner; the other kinds belong to an account's profile ("avatar" becomes the
// account's picture in the room).

const { Refusal } = require('../lib/room_rules');
const { requireSession } = require('../lib/auth');
const { guarded, body } = require('../lib/http');
const room = require('../lib/room');
const media = require('../lib/media');
const profiles = require('../lib/profiles');
const { sendBytes } = require('../lib/ranged');
const { TEXTS } = require('../lib/texts');

const MAX_BYTES = 5242880;
const PICTURE_KINDS = new Set(['chat', 'avatar', 'cover', 'gallery', 'post']);
const KINDS = new Set([...PICTURE_KINDS, 'song']);
const AUDIO_EXTS = new Set(['mp3', 'wav', 'm4a', 'aac', 'ogg', 'opus', 'flac']);

function refuse(status, text) {
  throw new Refusal(status, text);
}

function rest(app, ctx) {
  const auth = requireSession(ctx);

  app.post('/profile/upload', auth, guarded((req) => {
    const session = req.session;
    const { kind, ext, base64, title } = body(req);
    if (!KINDS.has(kind)) refuse(400, TEXTS.uploadBadKind);
    if (typeof ext !== 'string' || !/^[a-z0-9]{1,10}$/.test(ext)) refuse(400, TEXTS.uploadBadExt);
    if (typeof base64 !== 'string') refuse(400, TEXTS.uploadBadData);
    // Base64 of 5 MiB is at most this long; anything longer is refused before decoding.
    if (base64.length > Math.ceil(MAX_BYTES / 3) * 4) refuse(413, TEXTS.uploadTooLarge);
    const bytes = media.decodeBase64(base64);
    if (!bytes) refuse(400, TEXTS.uploadBadData);
    if (bytes.length === 0) refuse(400, TEXTS.uploadEmpty);
    if (bytes.length > MAX_BYTES) refuse(413, TEXTS.uploadTooLarge);

    if (kind === 'chat') {
      if (room.shownTier(ctx, session) === 'none') refuse(403, TEXTS.imageVipOnly);
    } else if (session.accountId === null || session.accountId === undefined) {
      refuse(403, TEXTS.uploadNeedsAccount);
    }
    let stored = ext;
    if (PICTURE_KINDS.has(kind)) {
      const type = media.pictureType(bytes);
      if (!type || !media.IMAGE_EXTS.has(ext)) refuse(415, TEXTS.uploadNotImage);
      stored = type === 'jpeg' && ext === 'jpg' ? 'jpg' : type;
    } else if (!AUDIO_EXTS.has(ext)) {
      refuse(415, TEXTS.uploadBadExt);
    }
    const url = media.put(ctx, bytes, stored, { kind, owner: session.id, title: typeof title === 'string' ? title : undefined });
    if (kind === 'avatar') {
      const account = room.account(ctx, session);
      if (account) account.custom_avatar_url = url;
      room.presenceRefresh(ctx, session.roomId);
    } else if (kind !== 'chat') {
      profiles.applyUpload(ctx, session.accountId, kind, url, title);
    }
    return { url };
  }));

  app.get('/media/:name', (req, res) => {
    const file = media.get(ctx, req.params.name);
    if (!file) return res.status(404).json({ error: TEXTS.mediaNotFound });
    res.set('Cache-Control', 'no-store');
    sendBytes(req, res, file.bytes, file.contentType);
  });
}

function setup(ctx) {
  media.define(ctx);
}

module.exports = { rest, setup };
