'use strict';
// Health and the room list. (The sign-in is in 11-login.js.)

function publicSession(s) {
  return { id: s.id, token: s.token, nickname: s.nickname, avatar: s.avatar, role: s.role };
}

function rest(app, ctx) {
  app.get('/health', (req, res) => res.json({ ok: true, time: Date.now() }));

  app.get('/rooms', (req, res) => res.json(ctx.state.rooms));
}

module.exports = { rest, publicSession };
