'use strict';
// Kicks and bans. A kick sends the user out; a temporary kick and the bans also keep them out
// at the next sign-in until they run out: by nickname (and account), network address,
// device, or, for the owner's server ban, from every room.

const KINDS = ['kick', 'temporary_kick', 'nickname', 'ip', 'device', 'server'];
// Permission code per kind; the server ban is the owner's alone.
const CODES = { kick: 'kick', temporary_kick: 'kick', nickname: 'ban', ip: 'ban', device: 'ban', server: null };

function define(ctx) {
  ctx.state.define('sanctions', () => []);
}

// "15 دقيقة", "6 ساعات", "24 ساعة": Arabic counting words for minutes and hours.
function duration(minutes) {
  const count = (n, one, two, few, many) =>
    n === 1 ? one : n === 2 ? two : n >= 3 && n <= 10 ? `${n} ${few}` : `${n} ${many}`;
  if (minutes >= 60 && minutes % 60 === 0) return count(minutes / 60, 'ساعة واحدة', 'ساعتين', 'ساعات', 'ساعة');
  return count(minutes, 'دقيقة واحدة', 'دقيقتين', 'دقائق', 'دقيقة');
}

// The reason the sanctioned user reads when the room closes on them.
function exitReason(record) {
  const why = `السبب: ${record.reason}`;
  switch (record.kind) {
  case 'kick':
    return `تم طردك من الغرفة. ${why}`;
  case 'temporary_kick':
    return `تم طردك من الغرفة لمدة ${duration(record.minutes)}. ${why}`;
  case 'server':
    return `تم حظرك من السيرفر نهائياً. ${why}`;
  default:
    return record.minutes
      ? `تم حظرك من الغرفة لمدة ${duration(record.minutes)}. ${why}`
      : `تم حظرك من الغرفة نهائياً. ${why}`;
  }
}

function active(record, now = Date.now()) {
  return record.kind !== 'kick' && !record.lifted && (record.expires_at === null || Date.parse(record.expires_at) > now);
}

function sameName(a, b) {
  return typeof a === 'string' && typeof b === 'string' && a.trim().toLowerCase() === b.trim().toLowerCase();
}

// Whether a record keeps this sign-in out: {nickname, accountId, ip, device, roomId}.
function matches(record, who) {
  if (!active(record)) return false;
  if (record.kind !== 'server' && String(record.room_id) !== String(who.roomId)) return false;
  const byName = sameName(record.target_nickname, who.nickname)
    || (record.target_account_id !== null && who.accountId !== null && String(record.target_account_id) === String(who.accountId));
  switch (record.kind) {
  case 'ip':
    return !!record.target_ip && record.target_ip === who.ip;
  case 'device':
    return !!record.target_device && record.target_device === who.device;
  default:
    return byName;
  }
}

// The refusal text for a sign-in, or null when nothing keeps it out.
function refusalFor(ctx, who) {
  const record = ctx.state.sanctions.find((r) => matches(r, who));
  if (!record) return null;
  if (record.kind === 'server') return 'أنت محظور من السيرفر';
  const left = record.expires_at === null ? null : Math.max(1, Math.ceil((Date.parse(record.expires_at) - Date.now()) / 60000));
  if (record.kind === 'temporary_kick') return `تم طردك مؤقتاً من هذه الغرفة، يمكنك الدخول بعد ${duration(left)}`;
  return left === null
    ? 'أنت محظور من دخول هذه الغرفة نهائياً'
    : `أنت محظور من دخول هذه الغرفة، ينتهي الحظر بعد ${duration(left)}`;
}

module.exports = { KINDS, CODES, define, duration, exitReason, active, refusalFor };
