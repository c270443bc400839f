'use strict';
// The double's whole memory. Each route module defines its own part with `define`;
// `reset` brings every part back to its seed.

const crypto = require('crypto');
const seed = require('./seed');
const { accounts } = require('./accounts');

function createState() {
  const parts = new Map();
  const resetHooks = [];
  const state = {
    define(name, init) {
      parts.set(name, init);
      state[name] = init(state);
    },
    // Runs before each reset: for what lives outside the state (timers, bursts).
    onReset(fn) {
      resetHooks.push(fn);
    },
    reset() {
      for (const fn of resetHooks) fn();
      state.sessions = new Map(); // token -> session
      state.rooms = seed.rooms();
      state.accounts = accounts();
      for (const [name, init] of parts) state[name] = init(state);
    },
    newToken() {
      return crypto.randomBytes(24).toString('hex');
    },
    newId(prefix) {
      return `${prefix}_${crypto.randomBytes(6).toString('hex')}`;
    },
    sessionByToken(token) {
      return token ? state.sessions.get(token) : undefined;
    },
    sessionById(id) {
      for (const s of state.sessions.values()) if (String(s.id) === String(id)) return s;
      return undefined;
    },
    room(id) {
      return state.rooms.find((r) => String(r.id) === String(id));
    },
  };
  state.reset();
  return state;
}

module.exports = { createState };
