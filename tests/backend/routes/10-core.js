'use strict';
// Health, the room list and the sign-in.

function publicSession(s) {
  return { id: s.id, token: s.token, nickname: s.nickname, avatar: s.avatar, role: s.role };
}

function rest(app, ctx) {
  app.get('/health', (req, res) => res.json({ ok: true, time: Date.now() }));

  app.get('/rooms', (req, res) => res.json(ctx.state.rooms));

  // A first sign-in: visitors by nickname, members by username and password.
  app.post('/login', (req, res) => {
    const body = req.body || {};
    const room = ctx.state.room(body.roomId);
    if (!room) return res.status(404).json({ error: 'room not found' });
    const nickname = String(body.nickname || body.username || '').trim();
    if (!nickname) return res.status(400).json({ error: 'nickname required' });
    let role = 'visitor';
    let accountId = null;
    let avatar = Number(body.avatar) || 1;
    if (body.mode && body.mode !== 'visitor') {
      const account = ctx.state.accounts.find((a) => a.username === nickname);
      if (!account || account.password !== body.password)
        return res.status(401).json({ error: 'wrong username or password' });
      role = account.role;
      accountId = account.id;
    }
    const session = {
      id: ctx.state.newId('s'), token: ctx.state.newToken(), nickname, avatar, role,
      roomId: String(room.id), accountId,
    };
    ctx.state.sessions.set(session.token, session);
    res.json(publicSession(session));
  });
}

module.exports = { rest, publicSession };
