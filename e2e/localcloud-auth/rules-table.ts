// The access-rules matrix: the documents the cloud starts with and, per
// collection, who tries what and whether the rules let it through. Rows run in
// order, one after another, and what an allowed row writes is there for the
// rows after it. Alice (A), Bob (B) and Carol (C) are signed in; the visitor
// is not. Carol starts without a profile or username, as on her first sign-in.
import type { Constraint, Fields, Outcome, Row, Who } from './rules-ops';

const ok: Outcome = 'ok';
const no: Outcome = 'permission-denied';

type Extra = Omit<Row, 'who' | 'op' | 'path' | 'expect' | 'why'>;
const row =
  (op: Row['op']) =>
  (who: Who, path: string, expect: Outcome, why: string, extra: Extra = {}): Row => ({ who, op, path, expect, why, ...extra });
const get = row('get');
const list = row('list');
const create = row('create');
const update = row('update');
const del = row('delete');
const batch = row('batch');
const transaction = row('transaction');

const profile = (username: string, displayName: string): Fields => ({
  username, displayName, country: 'XX', totalSeconds: 0, todayKey: '', todaySeconds: 0,
  weekKey: '', weekSeconds: 0, streak: 0, lastDay: '', longestSession: 0,
});
const session = (seconds: number): Fields => ({ seconds, mode: 'focus', subject: '', day: '2026-12-01' });
const task = (title: string): Fields => ({ title, done: false, spentSeconds: 0, estMin: 0, due: '', createdAt: 1 });
const link = (username: string, displayName: string): Fields => ({ username, displayName, addedAt: 1 });
const desk = (uid: string, name: string): Fields => ({ uid, name, studying: true, since: 1, lastSeen: 2 });
const message = (uid: string, name: string, text: string): Fields => ({ uid, name, text, createdAt: 3 });
const challenge = (createdBy: string, participants: string[], code: string): Fields => ({
  type: 'race', title: 'Finals', goalSeconds: 36000, days: 7, startsAt: 1, endsAt: 2, createdBy, participants, code,
});
const progress = (uid: string, name: string): Fields => ({ uid, name, country: 'XX', seconds: 0, streak: 0, lastDay: '' });

/** Written with access rules off before any row runs. */
export const SEED: Record<string, Fields> = {
  'users/{A}': profile('alice', 'Alice'),
  'users/{B}': profile('bob', 'Bob'),
  'users/{A}/sessions/s1': session(600),
  'users/{A}/sessions/s2': session(900),
  'users/{A}/sessions/s3': session(1200),
  'users/{A}/tasks/t1': task('Read'),
  'users/{A}/tasks/t2': task('Write'),
  'users/{A}/friends/{B}': link('bob', 'Bob'),
  'users/{B}/friends/{A}': link('alice', 'Alice'),
  'users/{A}/friends/{C}': link('carol', 'Carol'),
  'usernames/alice': { uid: '{A}' },
  'usernames/alice2': { uid: '{A}' },
  'usernames/bob': { uid: '{B}' },
  'rooms/den': { name: 'Den', isPublic: false, code: 'QWE234', ownerId: '{A}', createdAt: 1 },
  'rooms/hall': { name: 'Hall', isPublic: true, code: 'HAL234', ownerId: '{B}', createdAt: 1 },
  'rooms/den/members/{A}': desk('{A}', 'Alice'),
  'rooms/den/messages/m1': message('{A}', 'Alice', 'hello'),
  'challenges/race': challenge('{A}', ['{A}', '{C}'], 'ABC234'),
  'challenges/join': challenge('{A}', ['{A}'], 'JNX234'),
  'challenges/gone': challenge('{A}', ['{A}'], 'GNX234'),
  'challenges/race/progress/{A}': progress('{A}', 'Alice'),
  'challenges/race/progress/{C}': progress('{C}', 'Carol'),
  'secrets/x': { v: 1 },
  'users/{A}/secrets/x': { v: 1 },
};

const byId = (...ids: string[]): Constraint[] => [['where', '__id__', 'in', ids]];

const users: Row[] = [
  get('alice', 'users/{A}', ok, 'her own profile'),
  get('alice', 'users/{A}', ok, 'her own profile, live (the profile store)', { via: 'watch', sees: { username: 'alice' } }),
  get('bob', 'users/{A}', ok, 'any profile to anyone signed in', { sees: { displayName: 'Alice' } }),
  get('visitor', 'users/{A}', no, 'signed out'),
  get('visitor', 'users/{A}', no, 'signed out, live', { via: 'watch' }),
  list('bob', 'users', ok, 'profiles by id (the leaderboard)', { query: byId('{A}', '{B}'), sees: ['{A}', '{B}'] }),
  list('alice', 'users', ok, 'every profile'),
  list('visitor', 'users', no, 'signed out', { query: byId('{A}') }),
  list('visitor', 'users', no, 'signed out, live', { via: 'watch' }),
  create('bob', 'users/ghost', no, "a profile under another uid", { data: profile('ghost', 'Ghost') }),
  create('visitor', 'users/ghost', no, 'signed out', { data: profile('ghost', 'Ghost') }),
  update('alice', 'users/{A}', ok, 'her own name and country', { data: { displayName: 'Ally', country: 'SE' } }),
  update('alice', 'users/{A}', ok, 'her whole profile with setDoc', { via: 'set', data: { username: 'alice', displayName: 'Alice' } }),
  update('bob', 'users/{A}', no, "another's profile with setDoc", { via: 'set', data: { displayName: 'Mallory' } }),
  update('bob', 'users/{A}', no, "another's name", { data: { displayName: 'Mallory' } }),
  update('bob', 'users/{A}', no, "another's totals by merge", { via: 'merge', data: { totalSeconds: 999999 } }),
  update('visitor', 'users/{A}', no, 'signed out', { data: { displayName: 'Mallory' } }),
  update('bob', 'users/{B}', no, 'his username changed to a claim another holds', { data: { username: 'alice' } }),
  update('bob', 'users/{B}', no, 'his username changed to a free name he never claimed', { data: { username: 'nobody' } }),
  update('bob', 'users/{B}', ok, 'his username kept, his name changed', { via: 'merge', data: { username: 'bob', displayName: 'Bobby' } }),
  del('alice', 'users/{B}', no, "another's profile"),
  del('visitor', 'users/{A}', no, 'signed out'),
  del('bob', 'users/{B}', ok, 'his own profile'),
  create('bob', 'users/{B}', no, 'his own profile under a username another holds', { data: profile('alice', 'Bob') }),
  create('bob', 'users/{B}', no, 'his own profile without a username', { data: { displayName: 'Bob' } }),
  create('bob', 'users/{B}', ok, 'his own profile', { data: profile('bob', 'Bob') }),
];

const sessions: Row[] = [
  get('alice', 'users/{A}/sessions/s1', ok, 'her own session', { sees: { seconds: 600 } }),
  get('bob', 'users/{A}/sessions/s1', no, "another's session"),
  get('visitor', 'users/{A}/sessions/s1', no, 'signed out'),
  list('alice', 'users/{A}/sessions', ok, 'her own since a day (statistics)', {
    query: [['where', 'day', '>=', '2026-11-01']], sees: ['s1', 's2', 's3'],
  }),
  list('alice', 'users/{A}/sessions', ok, 'her own by id, a page at a time (export)', { query: [['orderBy', '__id__'], ['limit', 2]], sees: ['s1', 's2'] }),
  list('bob', 'users/{A}/sessions', no, "another's, all of them"),
  list('bob', 'users/{A}/sessions', no, "another's since a day", { query: [['where', 'day', '>=', '2026-11-01']] }),
  list('bob', 'users/{A}/sessions', no, "another's, live", { via: 'watch' }),
  list('alice', 'users/{A}/sessions', ok, 'counting her own', { via: 'count', sees: { count: 3 } }),
  list('bob', 'users/{A}/sessions', no, "counting another's", { via: 'count' }),
  list('visitor', 'users/{A}/sessions', no, 'signed out'),
  create('alice', 'users/{A}/sessions/n1', ok, 'her own', { data: { ...session(60), createdAt: { $now: true } } }),
  create('alice', 'users/{A}/sessions', ok, 'her own with an auto id', { via: 'add', data: { seconds: 60 } }),
  create('bob', 'users/{A}/sessions', no, "into another's", { via: 'add', data: { seconds: 6000 } }),
  create('bob', 'users/{A}/sessions/n2', no, "into another's", { data: session(6000) }),
  create('visitor', 'users/{A}/sessions', no, 'signed out', { via: 'add', data: session(60) }),
  update('alice', 'users/{A}/sessions/s2', ok, 'her own', { data: { subject: 'maths' } }),
  update('bob', 'users/{A}/sessions/s1', no, "another's", { data: { seconds: 1 } }),
  update('visitor', 'users/{A}/sessions/s1', no, 'signed out', { data: { seconds: 1 } }),
  del('alice', 'users/{A}/sessions/s3', ok, 'her own'),
  del('bob', 'users/{A}/sessions/s1', no, "another's"),
  del('visitor', 'users/{A}/sessions/s1', no, 'signed out'),
];

const tasks: Row[] = [
  get('alice', 'users/{A}/tasks/t1', ok, 'her own task', { sees: { title: 'Read' } }),
  get('bob', 'users/{A}/tasks/t1', no, "another's task"),
  get('visitor', 'users/{A}/tasks/t1', no, 'signed out'),
  list('alice', 'users/{A}/tasks', ok, 'her own, newest first, live (the planner)', {
    via: 'watch', query: [['orderBy', 'createdAt', 'desc']], sees: ['t1', 't2'],
  }),
  list('bob', 'users/{A}/tasks', no, "another's, newest first, live", { via: 'watch', query: [['orderBy', 'createdAt', 'desc']] }),
  list('bob', 'users/{A}/tasks', no, "another's open ones", { query: [['where', 'done', '==', false]] }),
  list('visitor', 'users/{A}/tasks', no, 'signed out'),
  create('alice', 'users/{A}/tasks', ok, 'her own (addTask)', { via: 'add', data: { ...task('Revise'), createdAt: 5 } }),
  create('bob', 'users/{A}/tasks', no, "into another's", { via: 'add', data: task('Spam') }),
  create('visitor', 'users/{A}/tasks/n1', no, 'signed out', { data: task('Spam') }),
  update('alice', 'users/{A}/tasks/t1', ok, 'renaming her own', { data: { title: 'Read ch. 2' } }),
  update('alice', 'users/{A}/tasks/t1', ok, 'ticking her own off', { data: { done: true } }),
  update('alice', 'users/{A}/tasks/t1', ok, 'adding time to her own (recordSession)', { data: { spentSeconds: { $inc: 60 } } }),
  update('bob', 'users/{A}/tasks/t1', no, "ticking another's off", { data: { done: false } }),
  update('bob', 'users/{A}/tasks/t1', no, "adding time to another's", { data: { spentSeconds: { $inc: 6000 } } }),
  update('visitor', 'users/{A}/tasks/t1', no, 'signed out', { data: { done: false } }),
  del('bob', 'users/{A}/tasks/t2', no, "another's"),
  del('visitor', 'users/{A}/tasks/t2', no, 'signed out'),
  del('alice', 'users/{A}/tasks/t2', ok, 'her own'),
];

const friends: Row[] = [
  list('alice', 'users/{A}/friends', ok, 'her own, live (the friends screen)', { via: 'watch', sees: ['{B}', '{C}'] }),
  list('bob', 'users/{A}/friends', no, "another's, though one of them is his"),
  list('bob', 'users/{A}/friends', no, "another's, asking only for his own", { query: byId('{B}') }),
  list('visitor', 'users/{A}/friends', no, 'signed out'),
  get('alice', 'users/{A}/friends/{B}', ok, 'her own link'),
  get('bob', 'users/{A}/friends/{B}', ok, "his link in another's list"),
  get('bob', 'users/{A}/friends/{C}', no, "a third student's link in another's list"),
  get('visitor', 'users/{A}/friends/{B}', no, 'signed out'),
  create('bob', 'users/{C}/friends/{B}', ok, "his own link into another's list", { data: link('bob', 'Bob') }),
  create('bob', 'users/{A}/friends/carol', no, "a link in another's list under another id", { data: { username: 'carol' } }),
  create('visitor', 'users/{A}/friends/x', no, 'signed out', { data: link('x', 'X') }),
  update('alice', 'users/{A}/friends/{B}', ok, 'her own link', { via: 'merge', data: { displayName: 'Bobby' } }),
  update('bob', 'users/{A}/friends/{B}', ok, "his own link in another's list", { data: { addedAt: 2 } }),
  update('bob', 'users/{A}/friends/{C}', no, "a third student's link in another's list", { via: 'set', data: link('mallory', 'Mallory') }),
  update('carol', 'users/{A}/friends/{B}', no, "a third student's link in another's list", { data: { addedAt: 3 } }),
  del('carol', 'users/{A}/friends/{B}', no, "a third student's link in another's list"),
  del('visitor', 'users/{A}/friends/{B}', no, 'signed out'),
  del('bob', 'users/{C}/friends/{B}', ok, "his own link in another's list"),
];

const usernames: Row[] = [
  get('bob', 'usernames/alice', ok, 'a claim by name (adding a friend)', { sees: { uid: '{A}' } }),
  get('bob', 'usernames/nobody', ok, 'a free name'),
  get('visitor', 'usernames/alice', no, 'signed out'),
  list('alice', 'usernames', no, 'every claim'),
  list('alice', 'usernames', no, 'her own claims only', { query: [['where', 'uid', '==', '{A}']] }),
  list('alice', 'usernames', no, 'claims by name, live', { via: 'watch', query: byId('alice') }),
  list('alice', 'usernames', no, 'counting every claim', { via: 'count' }),
  list('visitor', 'usernames', no, 'signed out'),
  create('alice', 'usernames/ally', ok, 'a free name for herself', { data: { uid: '{A}' } }),
  create('bob', 'usernames/mallory', no, 'a free name for another', { data: { uid: '{A}' } }),
  create('bob', 'usernames/nouid', no, 'a claim without an owner', { data: {} }),
  create('bob', 'usernames/badtype', no, 'a claim whose owner is not text', { data: { uid: 7 } }),
  create('visitor', 'usernames/visitor', no, 'signed out', { data: { uid: 'visitor' } }),
  update('bob', 'usernames/alice', no, 'a taken name for himself', { via: 'set', data: { uid: '{B}' } }),
  update('alice', 'usernames/alice', ok, 'her own claim, still hers', { via: 'set', data: { uid: '{A}' } }),
  update('alice', 'usernames/alice', no, 'giving her claim away', { data: { uid: '{B}' } }),
  update('alice', 'usernames/bob', no, "another's claim, owner unchanged", { via: 'merge', data: { note: 'x' } }),
  update('alice', 'usernames/alice', no, 'dropping the owner of her claim', { data: { uid: { $delete: true } } }),
  del('bob', 'usernames/alice', no, "another's claim"),
  del('alice', 'usernames/nobody', no, 'a claim that does not exist'),
  del('visitor', 'usernames/alice', no, 'signed out'),
  del('alice', 'usernames/alice2', ok, 'her own claim'),
];

const roomFields = (ownerId: string): Fields => ({ name: 'Nook', isPublic: true, code: 'NOK234', ownerId, createdAt: 1 });

const rooms: Row[] = [
  get('bob', 'rooms/den', ok, "another's private room", { sees: { code: 'QWE234' } }),
  get('visitor', 'rooms/den', no, 'signed out'),
  list('bob', 'rooms', ok, 'a private room by code (joining)', { query: [['where', 'code', '==', 'QWE234'], ['limit', 1]], sees: ['den'] }),
  list('bob', 'rooms', ok, 'public rooms, live (the lobby)', { via: 'watch', query: [['where', 'isPublic', '==', true], ['limit', 50]], sees: ['hall'] }),
  list('alice', 'rooms', ok, 'every room'),
  list('visitor', 'rooms', no, 'signed out', { query: [['where', 'isPublic', '==', true]] }),
  create('bob', 'rooms', ok, 'a room of his own (createRoom)', { via: 'add', data: roomFields('{B}') }),
  create('bob', 'rooms/study', ok, 'a room of his own under a chosen id', { data: roomFields('{B}') }),
  create('bob', 'rooms/cafe', no, "a room under a built-in room's id", { data: roomFields('{B}') }),
  create('bob', 'rooms/library', no, "a room under another built-in room's id", { data: roomFields('{B}') }),
  create('bob', 'rooms', no, 'a room with a field the app never writes', { via: 'add', data: { ...roomFields('{B}'), admin: true } }),
  create('bob', 'rooms', no, 'a room whose name is longer than the app allows', { via: 'add', data: { ...roomFields('{B}'), name: 'N'.repeat(31) } }),
  create('bob', 'rooms', no, "a room in another's name", { via: 'add', data: roomFields('{A}') }),
  create('bob', 'rooms', no, 'a room without an owner', { via: 'add', data: { name: 'Nook', isPublic: true, code: 'NOK234' } }),
  create('visitor', 'rooms', no, 'signed out', { via: 'add', data: roomFields('visitor') }),
  update('alice', 'rooms/den', no, 'renaming her own room', { data: { name: 'Lair' } }),
  update('bob', 'rooms/den', no, "renaming another's room", { data: { name: 'Taken' } }),
  update('bob', 'rooms/den', no, "making another's private room public", { data: { isPublic: true } }),
  update('bob', 'rooms/den', no, "taking another's room over", { via: 'set', data: roomFields('{B}') }),
  update('visitor', 'rooms/den', no, 'signed out', { data: { name: 'Taken' } }),
  del('alice', 'rooms/den', no, 'her own room'),
  del('bob', 'rooms/den', no, "another's room"),
  del('visitor', 'rooms/den', no, 'signed out'),
];

const heartbeat = (uid: string, name: string): Fields => ({ uid, name, studying: false, since: null, lastSeen: 5 });

const members: Row[] = [
  list('bob', 'rooms/den/members', ok, "desks of another's room, live", { via: 'watch', sees: ['{A}'] }),
  list('bob', 'rooms/den/members', ok, "desks of another's room", { sees: ['{A}'] }),
  list('bob', 'rooms/cafe/members', ok, 'desks of a built-in room'),
  list('visitor', 'rooms/cafe/members', no, 'signed out'),
  get('bob', 'rooms/den/members/{A}', ok, "another's desk", { sees: { name: 'Alice' } }),
  get('visitor', 'rooms/den/members/{A}', no, 'signed out'),
  create('bob', 'rooms/den/members/{B}', ok, 'his own desk (presence heartbeat)', { via: 'merge', data: heartbeat('{B}', 'Bob') }),
  create('alice', 'rooms/cafe/members/{A}', ok, 'her own desk in a built-in room', { via: 'merge', data: { uid: '{A}', name: 'Alice', studying: true } }),
  create('carol', 'rooms/cafe/members/{C}', ok, 'her own desk without a uid field', { data: { name: 'Carol', studying: true } }),
  create('bob', 'rooms/cafe/members/{B}', no, "his own desk naming another's uid", { data: { uid: '{A}', name: 'Ana', lastSeen: 9 } }),
  create('bob', 'rooms/hall/members/{B}', no, 'his own desk with a uid that is not text', { data: { uid: 5, name: 'Bob' } }),
  create('bob', 'rooms/hall/members/{B}', no, 'his own desk whose name is not text', { data: { uid: '{B}', name: 5, lastSeen: 9 } }),
  create('bob', 'rooms/hall/members/{B}', no, 'his own desk whose studying is not a bool', { data: { ...heartbeat('{B}', 'Bob'), studying: 'yes' } }),
  create('bob', 'rooms/hall/members/{B}', no, 'his own desk whose last heartbeat is not a number', { data: { ...heartbeat('{B}', 'Bob'), lastSeen: 'now' } }),
  create('bob', 'rooms/hall/members/{B}', no, 'his own desk with a field the app never writes', { data: { ...heartbeat('{B}', 'Bob'), admin: true } }),
  create('bob', 'rooms/hall/members/{C}', no, "a desk for another", { data: heartbeat('{C}', 'Carol') }),
  create('visitor', 'rooms/cafe/members/x', no, 'signed out', { data: heartbeat('x', 'X') }),
  update('bob', 'rooms/den/members/{A}', no, "another's desk by merge", { via: 'merge', data: { uid: '{A}', studying: false, lastSeen: 9 } }),
  update('bob', 'rooms/cafe/members/{A}', no, "another's desk by merge in a built-in room", { via: 'merge', data: { uid: '{A}', studying: false } }),
  update('bob', 'rooms/den/members/{A}', no, "another's desk", { data: { lastSeen: 0 } }),
  update('alice', 'rooms/den/members/{A}', ok, 'her own desk', { data: { lastSeen: 9 } }),
  update('alice', 'rooms/den/members/{A}', no, "her own desk handed to another's uid", { data: { uid: '{B}' } }),
  update('visitor', 'rooms/den/members/{A}', no, 'signed out', { data: { lastSeen: 0 } }),
  del('bob', 'rooms/den/members/{A}', no, "another's desk"),
  del('bob', 'rooms/cafe/members/{A}', no, "another's desk in a built-in room"),
  del('visitor', 'rooms/den/members/{A}', no, 'signed out'),
  del('bob', 'rooms/den/members/{B}', ok, 'his own desk (leaving)'),
  del('alice', 'rooms/cafe/members/{A}', ok, 'her own desk in a built-in room'),
];

const messages: Row[] = [
  list('bob', 'rooms/den/messages', ok, "the chat of another's room, newest first, live", {
    via: 'watch', query: [['orderBy', 'createdAt', 'desc'], ['limit', 50]], sees: ['m1'],
  }),
  list('bob', 'rooms/den/messages', ok, "the chat of another's room, newest first", {
    query: [['orderBy', 'createdAt', 'desc'], ['limit', 50]], sees: ['m1'],
  }),
  list('visitor', 'rooms/cafe/messages', no, 'signed out'),
  get('bob', 'rooms/den/messages/m1', ok, "another's message", { sees: { text: 'hello' } }),
  get('visitor', 'rooms/den/messages/m1', no, 'signed out'),
  create('bob', 'rooms/den/messages', ok, 'a message as himself', { via: 'add', data: message('{B}', 'Bob', 'hi') }),
  create('bob', 'rooms/cafe/messages', ok, 'a message as himself in a built-in room', { via: 'add', data: message('{B}', 'Bob', 'hi') }),
  create('bob', 'rooms/den/messages', ok, 'a message of 300 characters, the longest the chat sends', { via: 'add', data: message('{B}', 'Bob', 'x'.repeat(300)) }),
  create('bob', 'rooms/den/messages', no, 'a message of 301 characters', { via: 'add', data: message('{B}', 'Bob', 'x'.repeat(301)) }),
  create('bob', 'rooms/den/messages', no, 'a message whose text is not text', { via: 'add', data: { ...message('{B}', 'Bob', ''), text: 5 } }),
  create('bob', 'rooms/den/messages', no, 'a message with a field the app never writes', { via: 'add', data: { ...message('{B}', 'Bob', 'hi'), pinned: true } }),
  create('bob', 'rooms/den/messages', no, "a message in another's name", { via: 'add', data: message('{A}', 'Alice', 'fake') }),
  create('bob', 'rooms/cafe/messages', no, "a message in another's name in a built-in room", { via: 'add', data: message('{A}', 'Alice', 'fake') }),
  create('bob', 'rooms/den/messages', no, 'a message with no sender', { via: 'add', data: { name: 'Alice', text: 'fake', createdAt: 4 } }),
  create('visitor', 'rooms/cafe/messages', no, 'signed out', { via: 'add', data: { uid: 'x', text: 'hi' } }),
  update('alice', 'rooms/den/messages/m1', no, 'editing her own message', { data: { text: 'edited' } }),
  update('bob', 'rooms/den/messages/m1', no, "editing another's message", { data: { text: 'edited' } }),
  update('bob', 'rooms/den/messages/m1', no, "overwriting another's message as himself", { via: 'set', data: message('{B}', 'Bob', 'mine') }),
  del('alice', 'rooms/den/messages/m1', no, 'her own message'),
  del('bob', 'rooms/den/messages/m1', no, "another's message"),
  del('visitor', 'rooms/den/messages/m1', no, 'signed out'),
];

const union = (...uids: string[]) => ({ $union: uids });
const remove = (...uids: string[]) => ({ $remove: uids });

const challenges: Row[] = [
  get('bob', 'challenges/race', ok, 'a challenge he is not in', { sees: { code: 'ABC234' } }),
  get('visitor', 'challenges/race', no, 'signed out'),
  list('bob', 'challenges', ok, 'one by code (joining)', { query: [['where', 'code', '==', 'ABC234'], ['limit', 1]], sees: ['race'] }),
  list('carol', 'challenges', ok, 'hers by participant, live (the board)', {
    via: 'watch', query: [['where', 'participants', 'array-contains', '{C}']], sees: ['race'],
  }),
  list('alice', 'challenges', ok, 'hers by participant (crediting a session)', {
    query: [['where', 'participants', 'array-contains', '{A}']], sees: ['race', 'join', 'gone'],
  }),
  list('visitor', 'challenges', no, 'signed out', { query: [['where', 'code', '==', 'ABC234']] }),
  create('alice', 'challenges', ok, 'her own (createChallenge)', { via: 'add', data: challenge('{A}', ['{A}'], 'NEW234') }),
  create('bob', 'challenges', no, "one in another's name", { via: 'add', data: { type: 'race', title: 'x', createdBy: '{A}', participants: ['{A}'], code: 'ZZZ222' } }),
  create('bob', 'challenges', no, 'his own naming another as creator', { via: 'add', data: challenge('{A}', ['{B}'], 'ZZZ223') }),
  create('bob', 'challenges', no, 'his own with another student in it', { via: 'add', data: challenge('{B}', ['{B}', '{C}'], 'ZZZ224') }),
  create('bob', 'challenges', no, 'his own without himself in it', { via: 'add', data: challenge('{B}', [], 'ZZZ225') }),
  create('bob', 'challenges/mine', no, 'his own with no participants field', { data: { type: 'race', title: 'x', createdBy: '{B}', code: 'ZZZ226' } }),
  create('visitor', 'challenges', no, 'signed out', { via: 'add', data: challenge('x', ['x'], 'ZZZ227') }),
  update('bob', 'challenges/join', ok, 'joining (adding his uid)', { data: { participants: union('{B}') } }),
  update('bob', 'challenges/race', ok, 'joining another', { data: { participants: union('{B}') } }),
  update('bob', 'challenges/race', no, 'adding someone else', { data: { participants: union('carol') } }),
  update('bob', 'challenges/race', no, 'removing the creator', { data: { participants: remove('{A}') } }),
  update('bob', 'challenges/race', no, 'renaming', { data: { title: 'Mine now' } }),
  update('bob', 'challenges/race', no, 'joining while renaming', { data: { participants: union('{B}'), title: 'Mine now' } }),
  update('bob', 'challenges/race', no, 'replacing the list with himself', { data: { participants: ['{B}'] } }),
  update('bob', 'challenges/race', no, 'rewriting the whole challenge', { via: 'set', data: { participants: ['{A}', '{C}', '{B}'] } }),
  update('alice', 'challenges/race', no, 'renaming her own', { data: { title: 'Renamed' } }),
  update('alice', 'challenges/race', no, 'taking another off her own', { data: { participants: remove('{C}') } }),
  update('visitor', 'challenges/race', no, 'signed out', { data: { participants: union('x') } }),
  update('bob', 'challenges/race', ok, 'leaving', { data: { participants: remove('{B}') } }),
  del('bob', 'challenges/join', no, 'one he joined but did not create'),
  del('carol', 'challenges/race', no, 'one she takes part in'),
  del('visitor', 'challenges/race', no, 'signed out'),
  del('alice', 'challenges/gone', ok, 'her own'),
];

const progressRows: Row[] = [
  list('bob', 'challenges/race/progress', ok, 'the board of any challenge, live', { via: 'watch', sees: ['{A}', '{C}'] }),
  list('visitor', 'challenges/race/progress', no, 'signed out'),
  get('bob', 'challenges/race/progress/{A}', ok, "another's progress", { sees: { name: 'Alice' } }),
  get('visitor', 'challenges/race/progress/{A}', no, 'signed out'),
  create('alice', 'challenges/join/progress/{A}', ok, 'her own on creating (createChallenge)', { data: progress('{A}', 'Alice') }),
  create('bob', 'challenges/join/progress/{B}', ok, 'his own on joining (merge)', { via: 'merge', data: progress('{B}', 'Bob') }),
  create('alice', 'challenges/join/progress/{C}', no, 'for another', { data: progress('{C}', 'Carol') }),
  create('bob', 'challenges/race/progress/{B}', no, "his own naming another's uid", { data: { ...progress('{A}', 'Alice'), seconds: 99999 } }),
  create('visitor', 'challenges/race/progress/x', no, 'signed out', { data: progress('x', 'X') }),
  update('carol', 'challenges/race/progress/{C}', ok, 'her own after a session (merge)', {
    via: 'merge', data: { uid: '{C}', name: 'Carol', country: 'XX', seconds: 600, streak: 1, lastDay: '2026-12-01' },
  }),
  update('bob', 'challenges/race/progress/{A}', no, "another's", { via: 'set', data: { uid: '{A}', seconds: 99999 } }),
  update('bob', 'challenges/race/progress/{A}', no, "another's seconds", { data: { seconds: { $inc: 99999 } } }),
  update('visitor', 'challenges/race/progress/{A}', no, 'signed out', { data: { seconds: 1 } }),
  del('alice', 'challenges/race/progress/{A}', no, 'her own (progress stays on the board)'),
  del('bob', 'challenges/race/progress/{A}', no, "another's"),
];

// A collection-group query reads that name under every document, so it could
// find documents the caller may not read; it is refused whole.
const groups: Row[] = [
  list('alice', 'sessions', no, 'sessions of everyone', { via: 'group' }),
  list('alice', 'sessions', no, 'sessions of everyone since a day', { via: 'group', query: [['where', 'day', '>=', '2026-11-01']] }),
  list('alice', 'tasks', no, 'tasks of everyone', { via: 'group' }),
  list('alice', 'friends', no, 'friend links of everyone', { via: 'group' }),
  list('bob', 'friends', no, 'friend links with his username', { via: 'group', query: [['where', 'username', '==', 'bob']] }),
  list('bob', 'members', no, 'desks of every room', { via: 'group' }),
  list('bob', 'messages', no, 'messages of every room', { via: 'group' }),
  list('bob', 'progress', no, 'progress of every challenge', { via: 'group' }),
  list('alice', 'usernames', no, 'every claim', { via: 'group' }),
  list('visitor', 'challenges', no, 'signed out', { via: 'group' }),
];

const shapes: Row[] = [
  get('alice', 'secrets/x', no, 'an unknown collection, existing document'),
  list('alice', 'secrets', no, 'an unknown collection'),
  create('alice', 'secrets/y', no, 'an unknown collection', { data: { v: 1 } }),
  list('alice', 'sessions', no, 'a sub-collection name at the top'),
  create('alice', 'sessions/x', no, 'a sub-collection name at the top', { data: session(60) }),
  get('alice', 'users/{A}/secrets/x', no, 'an unknown sub-collection of her own profile, existing document'),
  list('alice', 'users/{A}/secrets', no, 'an unknown sub-collection of her own profile'),
  create('alice', 'users/{A}/secrets/y', no, 'an unknown sub-collection of her own profile', { data: { v: 1 } }),
  create('alice', 'users/{A}/sessions/s1/notes/n1', no, 'below her own session', { data: { v: 1 } }),
  list('alice', 'users/{A}/sessions/s1/notes', no, 'below her own session'),
  create('alice', 'users/{A}/tasks/t1/steps/x', no, 'below her own task', { data: { v: 1 } }),
  create('alice', 'users/{A}/friends/{B}/notes/n1', no, 'below her own friend link', { data: { v: 1 } }),
  create('alice', 'usernames/alice/history/h1', no, 'below her own claim', { data: { uid: '{A}' } }),
  create('bob', 'rooms/den/secrets/x', no, 'an unknown sub-collection of a room', { data: { v: 1 } }),
  list('bob', 'rooms/den/secrets', no, 'an unknown sub-collection of a room'),
  create('bob', 'rooms/den/members/{B}/things/t', no, 'below his own desk', { data: { uid: '{B}' } }),
  get('bob', 'rooms/den/messages/m1/replies/r1', no, 'below a message'),
  create('bob', 'rooms/den/messages/m1/replies/r1', no, 'below a message', { data: message('{B}', 'Bob', 'hi') }),
  create('bob', 'challenges/race/notes/x', no, 'an unknown sub-collection of a challenge', { data: { v: 1 } }),
  list('bob', 'challenges/race/notes', no, 'an unknown sub-collection of a challenge'),
  create('bob', 'challenges/race/progress/{B}/log/l1', no, 'below his own progress', { data: { uid: '{B}' } }),
];

const newProfile = (username: string, displayName: string): Fields => ({ ...profile(username, displayName), createdAt: { $now: true } });

// The app's writes that span several documents, all or nothing.
const flows: Row[] = [
  transaction('carol', 'users/{C}', ok, 'her first sign-in: profile and username at once (ensureProfile)', {
    reads: ['users/{C}', 'usernames/carol'],
    writes: [
      { kind: 'set', path: 'usernames/carol', data: { uid: '{C}' } },
      { kind: 'set', path: 'users/{C}', data: newProfile('carol', 'Carol') },
    ],
  }),
  transaction('bob', 'users/{B}', no, 'a profile with a name another holds', {
    reads: ['users/{B}', 'usernames/ally'],
    writes: [
      { kind: 'set', path: 'usernames/ally', data: { uid: '{B}' } },
      { kind: 'update', path: 'users/{B}', data: { username: 'ally' } },
    ],
  }),
  transaction('alice', 'usernames/alicia', ok, 'changing her username (changeUsername)', {
    reads: ['usernames/alicia'],
    writes: [
      { kind: 'set', path: 'usernames/alicia', data: { uid: '{A}' } },
      { kind: 'delete', path: 'usernames/alice' },
      { kind: 'update', path: 'users/{A}', data: { username: 'alicia' } },
    ],
  }),
  transaction('bob', 'usernames/bobby', no, "changing his username while releasing another's", {
    reads: ['usernames/bobby'],
    writes: [
      { kind: 'set', path: 'usernames/bobby', data: { uid: '{B}' } },
      { kind: 'delete', path: 'usernames/alicia' },
      { kind: 'update', path: 'users/{B}', data: { username: 'bobby' } },
    ],
  }),
  transaction('alice', 'users/{A}', ok, 'recording a session (recordSession)', {
    reads: ['users/{A}', 'users/{A}/sessions/r1'],
    writes: [
      { kind: 'update', path: 'users/{A}', data: { totalSeconds: { $inc: 1500 }, todayKey: '2026-12-02', todaySeconds: 1500 } },
      { kind: 'set', path: 'users/{A}/sessions/r1', data: { ...session(1500), createdAt: { $now: true } } },
    ],
  }),
  transaction('alice', 'users/{A}/sessions/s1', ok, 'reading her own session in a transaction', { reads: ['users/{A}/sessions/s1'] }),
  transaction('bob', 'users/{A}/sessions/s1', no, "reading another's session in a transaction", { reads: ['users/{A}/sessions/s1'] }),
  transaction('bob', 'users/{A}', no, "recording a session for another", {
    reads: ['users/{A}'],
    writes: [
      { kind: 'update', path: 'users/{A}', data: { totalSeconds: { $inc: 99999 } } },
      { kind: 'set', path: 'users/{A}/sessions/r2', data: session(99999) },
    ],
  }),
  batch('bob', 'users/{B}/friends/{C}', ok, 'a friendship on both sides (addFriend)', {
    writes: [
      { kind: 'set', path: 'users/{B}/friends/{C}', data: link('carol', 'Carol') },
      { kind: 'set', path: 'users/{C}/friends/{B}', data: link('bob', 'Bob') },
    ],
  }),
  batch('bob', 'users/{B}/friends/{A}', ok, 'ending a friendship on both sides (removeFriend)', {
    writes: [
      { kind: 'delete', path: 'users/{B}/friends/{A}' },
      { kind: 'delete', path: 'users/{A}/friends/{B}' },
    ],
  }),
  batch('bob', 'users/{B}/friends/{A}', no, "his own link with one for a third student in another's list", {
    writes: [
      { kind: 'set', path: 'users/{B}/friends/{A}', data: link('alice', 'Alice') },
      { kind: 'set', path: 'users/{A}/friends/carol', data: { username: 'carol' } },
    ],
  }),
  batch('bob', 'rooms/den/messages/b1', no, 'a message of his own with a change to the room', {
    writes: [
      { kind: 'set', path: 'rooms/den/messages/b1', data: message('{B}', 'Bob', 'hi') },
      { kind: 'update', path: 'rooms/den', data: { name: 'Taken' } },
    ],
  }),
  transaction('carol', 'challenges/race/progress/{C}', ok, 'crediting her progress (creditChallenges)', {
    reads: ['challenges/race/progress/{C}'],
    writes: [{ kind: 'merge', path: 'challenges/race/progress/{C}', data: { seconds: 1200, streak: 1, lastDay: '2026-12-02' } }],
  }),
  transaction('bob', 'challenges/race/progress/{A}', no, "crediting another's progress", {
    reads: ['challenges/race/progress/{A}'],
    writes: [{ kind: 'merge', path: 'challenges/race/progress/{A}', data: { seconds: 99999 } }],
  }),
];

/** The rows by the collection they are about, in the order they run. */
export const MATRIX: Record<string, Row[]> = {
  'users/{uid}': users,
  'users/{uid}/sessions': sessions,
  'users/{uid}/tasks': tasks,
  'users/{uid}/friends': friends,
  'usernames': usernames,
  'rooms': rooms,
  'rooms/{id}/members': members,
  'rooms/{id}/messages': messages,
  'challenges': challenges,
  'challenges/{id}/progress': progressRows,
  'collection groups': groups,
  'path shapes': shapes,
  'app flows (batch, transaction)': flows,
};
