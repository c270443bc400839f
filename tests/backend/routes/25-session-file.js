'use strict';
// Test mode only: with TILMO_DOUBLE_SESSION_FILE set, the sessions outlive a restart of the
// double, as a real backend's do. They are written to that file when the process exits and
// read back at start.

const fs = require('fs');

function setup(ctx) {
  const file = process.env.TILMO_DOUBLE_SESSION_FILE;
  if (!ctx.testMode || !file) return;
  try {
    for (const session of JSON.parse(fs.readFileSync(file, 'utf8'))) ctx.state.sessions.set(session.token, session);
  } catch (e) {
    if (e.code !== 'ENOENT') process.stderr.write(`session file ${file} not read: ${e.message}\n`);
  }
  process.on('exit', () => {
    fs.writeFileSync(file, JSON.stringify([...ctx.state.sessions.values()]));
  });
}

module.exports = { setup };
