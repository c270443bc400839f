'use strict';
// Bearer-token sessions for REST routes.

function bearer(req) {
  const header = String(req.headers.authorization || '');
  return header.startsWith('Bearer ') ? header.slice(7) : '';
}

// Express middleware: the request's session in req.session, or 401 "invalid session".
function requireSession(ctx) {
  return (req, res, next) => {
    const session = ctx.state.sessionByToken(bearer(req));
    if (!session) return res.status(401).json({ error: 'invalid session' });
    req.session = session;
    next();
  };
}

module.exports = { bearer, requireSession };
