'use strict';
// REST route bodies: a Refusal answers with its status and {error}; anything else thrown is a
// fault of the double and answers 500 with its text.

const { Refusal } = require('./room_rules');

function guarded(fn) {
  return (req, res) => {
    try {
      const reply = fn(req, res);
      if (!res.headersSent) res.json(reply === undefined ? { ok: true } : reply);
    } catch (e) {
      if (e instanceof Refusal) return res.status(e.status).json({ error: e.message });
      res.status(500).json({ error: e && e.message ? e.message : String(e) });
    }
  };
}

function body(req) {
  return req.body !== null && typeof req.body === 'object' && !Array.isArray(req.body) ? req.body : {};
}

module.exports = { guarded, body };
