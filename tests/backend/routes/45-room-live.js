'use strict';
// Live reactions and contests.
//   "room:reaction" {emoji, clientId?}: passed on to the whole room, the sender too, as
//     {id, emoji, nickname, vipTier, clientId, senderId}.
//   "contest:start" {mode, title, prize, seconds}, "contest:end" {}, "contest:win"
//     {winnerNickname, winnerRole}: staff only; each change is pushed to the room as
//     "contest:update" with the record (null once ended) and is the presence list's "contest".
// A contest stays until staff end it; when its time is up it is marked "time_up" and waits
// for staff to name the winner.

const { Refusal, isStaff } = require('../lib/room_rules');
const room = require('../lib/room');
const { onRoomEvent } = require('../lib/room_socket');
const { TEXTS } = require('../lib/texts');

const { isMap } = room;
const MODES = new Set(['quiz', 'raffle']);

function refuse(status, text) {
  throw new Refusal(status, text);
}

function textOf(value, max) {
  return typeof value === 'string' && value.length <= max ? value : null;
}

function stopTimer(ctx, roomId) {
  const timer = ctx.contestTimers.get(String(roomId));
  if (timer) clearTimeout(timer);
  ctx.contestTimers.delete(String(roomId));
}

// Sets the room's contest (null ends it) and tells the room.
function setContest(ctx, roomId, contest) {
  const key = String(roomId);
  if (contest) ctx.state.roomContests.set(key, contest);
  else {
    ctx.state.roomContests.delete(key);
    stopTimer(ctx, key);
  }
  room.pushToRoom(ctx, key, 'contest:update', contest ? { ...contest } : null);
  return contest;
}

function startContest(ctx, me, payload) {
  if (!isMap(payload)) refuse(400, TEXTS.badRequest);
  if (!MODES.has(payload.mode)) refuse(400, TEXTS.badContestMode);
  if (typeof payload.title !== 'string') refuse(400, TEXTS.badRequest);
  const title = payload.title.trim();
  if (!title) refuse(400, TEXTS.emptyContestTitle);
  if (title.length > 200) refuse(400, TEXTS.contestTitleTooLong);
  const prize = payload.prize === undefined || payload.prize === null ? '' : textOf(payload.prize, 200);
  if (prize === null) refuse(400, TEXTS.badRequest);
  const seconds = payload.seconds;
  if (!Number.isInteger(seconds) || seconds < 5 || seconds > 3600) refuse(400, TEXTS.badContestSeconds);
  const now = Date.now();
  const contest = {
    id: room.nextId(ctx, 'contest'), active: true, mode: payload.mode, title, seconds,
    started_at: new Date(now).toISOString(), ends_at: new Date(now + seconds * 1000).toISOString(),
    started_by: me.nickname, time_up: false,
  };
  // Without a prize the key stays out, so the room shows its own default prize text.
  if (prize.trim()) contest.prize = prize.trim();
  stopTimer(ctx, me.roomId);
  setContest(ctx, me.roomId, contest);
  ctx.contestTimers.set(String(me.roomId), setTimeout(() => timeUp(ctx, me.roomId), seconds * 1000));
  return { ...contest };
}

// The running contest's time is over (its timer, or a test that does not wait for it).
function timeUp(ctx, roomId) {
  stopTimer(ctx, roomId);
  const current = ctx.state.roomContests.get(String(roomId));
  if (current && current.active === true && !current.time_up) setContest(ctx, roomId, { ...current, time_up: true });
}

function setup(ctx) {
  ctx.contestTimers = new Map(); // roomId -> timer of the running contest
  ctx.state.onReset(() => {
    for (const timer of ctx.contestTimers.values()) clearTimeout(timer);
    ctx.contestTimers.clear();
  });

  onRoomEvent(ctx, 'room:reaction', (payload, me) => {
    if (!isMap(payload)) refuse(400, TEXTS.badRequest);
    const emoji = textOf(payload.emoji, 32);
    if (!emoji || !emoji.trim()) refuse(400, TEXTS.badReaction);
    const reaction = {
      id: ctx.state.newId('rx'), emoji, nickname: me.nickname, vipTier: room.shownTier(ctx, me), senderId: me.id,
    };
    if (payload.clientId !== undefined && payload.clientId !== null) {
      const clientId = textOf(payload.clientId, 100);
      if (clientId === null) refuse(400, TEXTS.badRequest);
      reaction.clientId = clientId;
    }
    room.pushToRoom(ctx, me.roomId, 'room:reaction', reaction);
    return { id: reaction.id };
  });

  onRoomEvent(ctx, 'contest:start', (payload, me) => {
    if (!isStaff(me)) refuse(403, TEXTS.permissionDenied);
    return startContest(ctx, me, payload);
  });

  onRoomEvent(ctx, 'contest:end', (payload, me) => {
    if (!isStaff(me)) refuse(403, TEXTS.permissionDenied);
    setContest(ctx, me.roomId, null);
    return null;
  });

  onRoomEvent(ctx, 'contest:win', (payload, me) => {
    if (!isStaff(me)) refuse(403, TEXTS.permissionDenied);
    if (!isMap(payload)) refuse(400, TEXTS.badRequest);
    const current = ctx.state.roomContests.get(String(me.roomId));
    if (!current || current.active !== true) refuse(409, TEXTS.noContest);
    const winner = textOf(payload.winnerNickname, 200);
    if (!winner || !winner.trim()) refuse(400, TEXTS.emptyWinner);
    const role = payload.winnerRole === undefined || payload.winnerRole === null ? '' : textOf(payload.winnerRole, 50);
    if (role === null) refuse(400, TEXTS.badRequest);
    stopTimer(ctx, me.roomId);
    return { ...setContest(ctx, me.roomId, { ...current, winnerNickname: winner, winnerRole: role, won_at: new Date().toISOString() }) };
  });
}

module.exports = { setup, setContest, timeUp };
