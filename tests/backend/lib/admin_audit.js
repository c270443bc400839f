'use strict';
// The audit log of staff actions that the owner reads in the panel, newest first.

const MAX_ENTRIES = 200;

function define(ctx) {
  ctx.state.define('auditLog', () => []);
}

function audit(ctx, me, action, target) {
  ctx.state.auditLog.unshift({
    id: ctx.state.newId('audit'), action, target: target === undefined || target === null ? '' : String(target),
    by_nickname: me.nickname, by_role: me.role, created_at: new Date().toISOString(),
  });
  ctx.state.auditLog.length = Math.min(ctx.state.auditLog.length, MAX_ENTRIES);
}

module.exports = { define, audit };
