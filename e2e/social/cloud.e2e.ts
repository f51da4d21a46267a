// The app's challenge and friend operations against the local cloud with its
// access rules on, as several students each on a device of their own: what a
// saved session credits, codes and usernames as people type them, and what
// one student cannot do to another (the cloud refuses, the app reports it).
import { afterAll, beforeAll, expect, test } from 'vitest';
import { inCloud, recordSession, startSocialRig, stored, type SocialRig, type Student } from './rig';

let rig: SocialRig;
let ana: Student, ben: Student, cara: Student;

beforeAll(async () => {
  rig = await startSocialRig();
  ana = await rig.student('Ana Reyes', { app: false });
  ben = await rig.student('Ben Okafor', { app: false });
  cara = await rig.student('Cara Lind', { app: false });
});

afterAll(async () => {
  await rig?.close();
});

const DAY = 86_400_000;

/** Creates a challenge as the student; resolves with its id and code. */
async function create(s: Student, type: string, title: string, hours: number, days: number, startsAt?: number) {
  return inCloud<{ id: string; code: string }>(
    s,
    `const id = await mb.createChallenge(me, arg.type, arg.title, arg.hours, arg.days, { db, ...(arg.startsAt ? { now: () => arg.startsAt } : {}) });
     const c = (await F.getDoc(F.doc(db, 'challenges', id))).data();
     return { id, code: c.code };`,
    { type, title, hours, days, startsAt },
  );
}

const progress = (s: Student, id: string, of: Student = s) => stored(s, `challenges/${id}/progress/${of.uid}`);

test('a new challenge is clamped, trimmed and holds its creator with an empty progress', async () => {
  const before = Date.now();
  const { id, code } = await create(ana, 'race', '  Finals sprint  ', 900, 0);
  const c = await stored(ana, `challenges/${id}`);
  expect(c).toMatchObject({ type: 'race', title: 'Finals sprint', goalSeconds: 500 * 3600, days: 1, createdBy: ana.uid, participants: [ana.uid] });
  expect((c!.endsAt as number) - (c!.startsAt as number)).toBe(DAY);
  expect(c!.startsAt as number).toBeGreaterThanOrEqual(before);
  expect(code).toMatch(/^[A-HJ-NP-Z2-9]{6}$/);
  expect(await progress(ana, id)).toEqual({ uid: ana.uid, name: 'Ana Reyes', country: 'XX', seconds: 0, streak: 0, lastDay: '' });
});

test('a typed code with blanks and lower case joins; a code without a match says so', async () => {
  const { id, code } = await create(ana, 'goal', 'Typed codes', 2, 7);
  expect(await inCloud(ben, 'return mb.joinChallenge(me, arg, { db });', `  ${code.toLowerCase()} `)).toBe(id);
  expect((await stored(ben, `challenges/${id}`))!.participants).toEqual([ana.uid, ben.uid]);
  for (const typed of ['', '   ', 'ZZZZZZ', 'a/b/c', '\u{1F525}\u{1F525}\u{1F525}']) {
    expect(await inCloud(ben, 'await mb.joinChallenge(me, arg, { db }); return "joined";', typed)).toEqual({ error: 'No challenge with that code.' });
  }
});

test('a streak day counts at 600 s once a day and starts again after a missed day; time adds up on every kind', async () => {
  const streak = await create(cara, 'streak', 'Every day', 1, 30);
  const ranking = await create(cara, 'ranking', 'Most hours', 1, 30);
  const expectStreak = async (seconds: number, days: number, want: { seconds: number; streak: number; lastDay: number | null }) => {
    await recordSession(cara, seconds, { days });
    const dayKey = await cara.cloud.evaluate((n) => {
      const d = new Date();
      d.setDate(d.getDate() + n);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    }, want.lastDay ?? 0);
    expect(await progress(cara, streak.id)).toMatchObject({ seconds: want.seconds, streak: want.streak, lastDay: want.lastDay === null ? '' : dayKey });
  };
  await expectStreak(540, -4, { seconds: 540, streak: 0, lastDay: null }); // 9 minutes
  await expectStreak(120, -4, { seconds: 660, streak: 1, lastDay: -4 }); // 11 minutes: a day
  await expectStreak(900, -4, { seconds: 1560, streak: 1, lastDay: -4 }); // not twice
  await expectStreak(600, -3, { seconds: 2160, streak: 2, lastDay: -3 });
  await expectStreak(600, -1, { seconds: 2760, streak: 1, lastDay: -1 }); // a day was missed
  expect(await progress(cara, ranking.id)).toMatchObject({ seconds: 2760, streak: 0, lastDay: '' });
});

test('a session saved one second after the end credits nothing; at the very end it still counts', async () => {
  const startsAt = Date.now() - 3 * DAY;
  const { id } = await create(ben, 'goal', 'Last weekend', 1, 2, startsAt);
  const credit = (at: number) =>
    inCloud(ben, 'await mb.creditChallenges(me, 600, 600, "2026-01-01", { db, now: () => arg }); return "ok";', at);
  expect(await credit(startsAt + 2 * DAY + 1000)).toBe('ok');
  expect((await progress(ben, id))!.seconds).toBe(0);
  expect(await credit(startsAt + 2 * DAY)).toBe('ok');
  expect((await progress(ben, id))!.seconds).toBe(600);
  expect(await credit(startsAt - 1)).toBe('ok'); // not started yet
  expect((await progress(ben, id))!.seconds).toBe(600);
});

test('joining again resets only the joiner; a student who left keeps the board line and gets no more time', async () => {
  const { id, code } = await create(ana, 'ranking', 'Rejoin', 1, 10);
  await inCloud(ben, 'return mb.joinChallenge(me, arg, { db });', code);
  await recordSession(ana, 1200);
  await recordSession(ben, 1800);
  expect((await progress(ben, id))!.seconds).toBe(1800);
  await inCloud(ben, 'return mb.joinChallenge(me, arg, { db });', code);
  expect(await progress(ben, id)).toMatchObject({ seconds: 0, streak: 0, lastDay: '' });
  expect((await progress(ana, id))!.seconds).toBe(1200);

  await recordSession(ben, 600);
  await inCloud(ben, 'return mb.leaveChallenge(me, arg, { db });', id);
  await recordSession(ben, 900);
  expect((await stored(ana, `challenges/${id}`))!.participants).toEqual([ana.uid]);
  expect((await progress(ana, id, ben))!.seconds).toBe(600);
});

test('usernames typed with "@", capitals and blanks find the student; the other answers are the screen\'s words', async () => {
  const typed = `  @${ben.username.toUpperCase()} `;
  expect(await inCloud(ana, 'await mb.addFriend(me, arg, { db }); return "ok";', typed)).toBe('ok');
  expect(await stored(ben, `users/${ben.uid}/friends/${ana.uid}`)).toMatchObject({ username: ana.username, displayName: 'Ana Reyes' });
  expect(await stored(ana, `users/${ana.uid}/friends/${ben.uid}`)).toMatchObject({ username: ben.username, displayName: 'Ben Okafor' });
  for (const [name, message] of [
    [ana.username, "That's you."],
    [`@${ana.username.toUpperCase()}`, "That's you."],
    ['nobody_here', 'No student with that username.'],
    ['', 'No student with that username.'],
    ['ben/../../x', 'No student with that username.'],
    ['@@' + ben.username, 'No student with that username.'],
  ]) {
    expect(await inCloud(ana, 'await mb.addFriend(me, arg, { db }); return "ok";', name), name).toEqual({ error: message });
  }
});

test('profiles are read in runs of ten; uids without a profile are left out', async () => {
  const uids = Array.from({ length: 25 }, (_, i) => `ghost${i}`);
  uids.splice(3, 0, ben.uid);
  uids.splice(14, 0, cara.uid);
  uids.push(ana.uid);
  const found = await inCloud<{ uid: string; displayName: string }[]>(ana, 'return mb.fetchProfiles(arg, { db });', uids);
  expect(found.map((p) => [p.uid, p.displayName])).toEqual([
    [ben.uid, 'Ben Okafor'],
    [cara.uid, 'Cara Lind'],
    [ana.uid, 'Ana Reyes'],
  ]);
});

test('one student cannot credit, delete or befriend on behalf of another: the cloud refuses', async () => {
  const { id, code } = await create(ana, 'goal', 'Guarded', 1, 10);
  await inCloud(ben, 'return mb.joinChallenge(me, arg, { db });', code);
  const anaProfile = await stored(ana, `users/${ana.uid}`);
  const asAna = { ...anaProfile, uid: ana.uid };
  const denied = { error: 'permission-denied' };
  expect(await inCloud(ben, 'await mb.creditChallenges(arg, 3600, 3600, "2026-01-01", { db }); return "ok";', asAna)).toEqual(denied);
  expect(await inCloud(ben, 'await mb.deleteChallenge(arg, { db }); return "ok";', id)).toEqual(denied);
  expect(await inCloud(ben, `await mb.addFriend(arg, '${cara.username}', { db }); return "ok";`, asAna)).toEqual(denied);
  expect(await inCloud(ben, `await mb.removeFriend({ uid: '${cara.uid}' }, arg, { db }); return "ok";`, ana.uid)).toEqual(denied);
  expect(await inCloud(ben, 'await mb.leaveChallenge({ uid: arg.uid }, arg.id, { db }); return "ok";', { uid: ana.uid, id })).toEqual(denied);
  // Nothing changed: Ana's progress, the challenge and Cara's friends.
  expect((await progress(ana, id))!.seconds).toBe(0);
  expect((await stored(ana, `challenges/${id}`))!.participants).toEqual([ana.uid, ben.uid]);
  expect(await stored(cara, `users/${cara.uid}/friends/${ana.uid}`)).toBeNull();
});

test('a challenge whose creator has gone still credits, lists and can be left by the others', async () => {
  const { id, code } = await create(cara, 'ranking', 'Orphaned', 1, 10);
  await inCloud(ben, 'return mb.joinChallenge(me, arg, { db });', code);
  // The creator's profile and username disappear.
  expect(await inCloud(cara, `await F.deleteDoc(F.doc(db, 'usernames', me.username)); await F.deleteDoc(F.doc(db, 'users', me.uid)); return 'ok';`)).toBe('ok');
  await recordSession(ben, 700);
  expect((await progress(ben, id))!.seconds).toBe(700);
  expect(await inCloud(ben, 'await mb.leaveChallenge(me, arg, { db }); return "ok";', id)).toBe('ok');
  expect(await inCloud(ana, `await mb.addFriend(me, '${cara.username}', { db }); return 'ok';`)).toEqual({ error: 'No student with that username.' });
});
