import { describe, expect, it } from 'vitest';
import { FRESH_COUNTERS, isSessionId, newSessionId, rollCounters, type SessionInput, type RecordedTotals, type StudyCounters } from '../../base/study';
import { DEFAULT_CONFIG } from '../config';
import { MemoryStorage } from '../../base/testing/fakeClock';
import { addDays, dayKey, weekKey } from '../../base/time';
import { attachPendingRetry } from './pendingRetry';
import { addPending, MAX_PENDING, pendingKey, readPending, removePending, type PendingSession } from './pendingSessions';
import { createSaveSession } from './saveSession';

const NOON = new Date(2026, 2, 11, 12, 0);
const session = (id: string, seconds = 600): PendingSession => ({ id: `session${id}`, seconds, mode: 'focus', subject: 'Math', taskId: null });

describe('pending sessions queue', () => {
  it.each([
    ['not JSON', '{oops'],
    ['an object', '{"id":"sessionA","seconds":600}'],
    ['a number', '42'],
    ['null', 'null'],
  ])('garbage (%s) reads as an empty queue and is replaced by the next add', (_name, garbage) => {
    const storage = new MemoryStorage();
    storage.setItem(pendingKey('u1'), garbage);
    expect(readPending('u1', storage)).toEqual([]);
    addPending('u1', session('A'), storage);
    expect(readPending('u1', storage)).toEqual([session('A')]);
  });

  it('keeps only well-formed entries, each id once', () => {
    const storage = new MemoryStorage();
    const good = session('A');
    storage.setItem(
      pendingKey('u1'),
      JSON.stringify([
        good,
        { ...session('B'), seconds: 59 },
        { ...session('C'), seconds: '600' },
        { ...session('D'), mode: 'nap' },
        { ...session('E'), id: 'a/b/c/d/e' },
        { ...session('F'), taskId: 'tasks/x' },
        { ...session('G'), subject: 7 },
        { ...session('H'), seconds: 1e12 },
        { ...good, seconds: 900 },
        'sessionZ',
        null,
        { ...session('I'), taskId: 't9' },
      ]),
    );
    expect(readPending('u1', storage)).toEqual([good, { ...session('I'), taskId: 't9' }]);
  });

  it('is oldest first, per student, bounded to the newest entries, and adds an id once', () => {
    const storage = new MemoryStorage();
    for (let i = 0; i < MAX_PENDING + 5; i++) addPending('u1', session(`n${i}`), storage);
    addPending('u1', session('n10'), storage); // already waiting: keeps its place
    addPending('u2', session('other'), storage);
    const ids = readPending('u1', storage).map((s) => s.id);
    expect(ids).toHaveLength(MAX_PENDING);
    expect(ids[0]).toBe('sessionn5');
    expect(ids[5]).toBe('sessionn10');
    expect(ids.at(-1)).toBe(`sessionn${MAX_PENDING + 4}`);
    expect(readPending('u2', storage).map((s) => s.id)).toEqual(['sessionother']);

    removePending('u1', 'sessionn7', storage);
    expect(readPending('u1', storage).map((s) => s.id)).not.toContain('sessionn7');
    for (const id of readPending('u1', storage).map((s) => s.id)) removePending('u1', id, storage);
    expect(storage.getItem(pendingKey('u1'))).toBeNull();
  });

  it('an unusable storage never throws', () => {
    const storage = new MemoryStorage();
    storage.broken = true;
    expect(() => addPending('u1', session('A'), storage)).not.toThrow();
    expect(() => removePending('u1', 'sessionA', storage)).not.toThrow();
    expect(readPending('u1', storage)).toEqual([]);
    expect(readPending('u1', null)).toEqual([]);
  });

  it('session ids are 20 letters or digits drawn evenly', () => {
    const ids = new Set(Array.from({ length: 200 }, () => newSessionId()));
    expect(ids.size).toBe(200);
    for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9]{20}$/);
    // Bytes of 248 and above would favour the first letters: they are skipped.
    expect(newSessionId(() => new Uint8Array(20).fill(255).map((b, i) => (i % 2 ? b : 61)))).toBe('9'.repeat(20));
    expect(isSessionId('../users')).toBe(false);
  });
});

const today = dayKey(NOON);
const yesterday = dayKey(addDays(NOON, -1));

/**
 * A student's cloud in memory that counts each session id once, as the
 * transaction does; `online` false makes every save fail.
 */
function cloud(fields: Partial<StudyCounters> = {}) {
  const c = {
    online: true,
    profile: { uid: 'u1', ...FRESH_COUNTERS, ...fields } as StudyCounters,
    ids: new Set<string>(),
    calls: [] as SessionInput[],
    async record(_p: StudyCounters, s: SessionInput): Promise<RecordedTotals> {
      c.calls.push(s);
      if (!c.online) throw new Error('Failed to get document because the client is offline.');
      const totals = () => ({ totalSeconds: c.profile.totalSeconds, todaySeconds: c.profile.todaySeconds, streak: c.profile.streak });
      if (c.ids.has(s.id!)) return { ...totals(), alreadySaved: true };
      c.ids.add(s.id!);
      c.profile = { ...c.profile, ...rollCounters(c.profile as unknown as Record<string, unknown>, s.seconds, today, weekKey(NOON), yesterday) };
      return totals();
    },
  };
  return c;
}

function device(c: ReturnType<typeof cloud>, storage = new MemoryStorage()) {
  const said: string[] = [];
  const notified: string[] = [];
  let n = 0;
  const timer = { getSnapshot: () => ({ mode: 'focus' as const, subject: '', taskId: null, cfg: DEFAULT_CONFIG }) };
  const save = createSaveSession({
    timer,
    say: (_kind, text) => said.push(text),
    // The live profile as the profile store would have it.
    profile: () => c.profile,
    record: (p, s) => c.record(p, s),
    notify: (_title, body) => notified.push(body),
    now: () => NOON,
    storage,
    newId: () => `finished${n++}${Math.random().toString(36).slice(2, 8)}`,
  });
  return { save, said, notified, storage, pending: () => readPending('u1', storage) };
}

describe('saving a session that failed later', () => {
  it('keeps a failed session and saves it once on retry, with its usual notice', async () => {
    const c = cloud({ totalSeconds: 20000, longestSession: 4000, streak: 1, lastDay: yesterday });
    const d = device(c);
    c.online = false;
    await d.save(1500);
    expect(d.said).toEqual(['Could not save: Failed to get document because the client is offline.']);
    expect(d.pending()).toEqual([{ id: c.calls[0]!.id, seconds: 1500, mode: 'focus', subject: '', taskId: null }]);

    await d.save.retryPending(); // still offline: stays, says nothing
    expect(d.said).toHaveLength(1);
    expect(d.pending()).toHaveLength(1);

    c.online = true;
    await Promise.all([d.save.retryPending(), d.save.retryPending()]);
    expect(d.said.slice(1)).toEqual(['+25m saved \u00b7 Lv 4 \u00b7 \ud83d\udd25 2']);
    expect(d.pending()).toEqual([]);
    expect(c.profile.totalSeconds).toBe(21500);
    expect(new Set(c.calls.map((s) => s.id)).size).toBe(1);
  });

  it('several waiting sessions are announced in one notice; a milestone among them is said once', async () => {
    const c = cloud({ totalSeconds: 20000, longestSession: 4000, streak: 1, lastDay: yesterday });
    const d = device(c);
    c.online = false;
    await d.save(1200);
    await d.save(900);
    c.online = true;
    await d.save.retryPending();
    expect(d.said.slice(2)).toEqual(['+35m saved from 2 earlier sessions \u00b7 Lv 4 \u00b7 \ud83d\udd25 2']);

    // A level is crossed inside a batch of waiting sessions.
    c.online = false;
    await d.save(3000);
    await d.save(3000);
    c.online = true;
    await d.save.retryPending();
    // The daily goal (120 minutes) is crossed by the batch as a whole, and said once.
    expect(d.said.at(-1)).toBe('\u{1F3AF} Daily goal reached! 2h 15m today \u00b7 \u2B06 Level up! You are now level 5 \u00b7 \ud83d\udd25 2');
    expect(d.notified).toEqual(['\u{1F3AF} Daily goal reached! 2h 15m today\n\u2B06 Level up! You are now level 5']);
    expect(c.profile.totalSeconds).toBe(20000 + 1200 + 900 + 6000);
  });

  it('the next finished session brings the waiting ones along, oldest first', async () => {
    const c = cloud({ totalSeconds: 20000, longestSession: 4000, streak: 1, lastDay: today });
    const d = device(c);
    c.online = false;
    await d.save(600);
    await d.save(700);
    c.online = true;
    await d.save(800);
    expect(c.calls.slice(2).map((s) => s.seconds)).toEqual([800, 600, 700]);
    expect(d.said.slice(2)).toEqual([
      '+13m saved \u00b7 Lv 4 \u00b7 \ud83d\udd25 1',
      '+21m saved from 2 earlier sessions \u00b7 Lv 4 \u00b7 \ud83d\udd25 1',
    ]);
    expect(d.pending()).toEqual([]);
  });

  it('a retry that fails midway keeps the rest in order for the next one', async () => {
    const c = cloud();
    const d = device(c);
    c.online = false;
    for (const s of [600, 700, 800]) await d.save(s);
    c.online = true;
    const record = c.record;
    let answered = 0;
    c.record = async (p, s) => {
      if (answered++ === 1) throw new Error('unavailable');
      return record(p, s);
    };
    await d.save.retryPending();
    expect(d.pending().map((s) => s.seconds)).toEqual([700, 800]);
    expect(d.said.at(-1)).toBe('\u{1F3C6} Achievement: First steps \u00b7 \ud83d\udd25 1');
    c.record = record;
    await d.save.retryPending();
    expect(d.pending()).toEqual([]);
    expect(c.profile.totalSeconds).toBe(2100);
  });

  it('two windows sharing the queue save each waiting session once', async () => {
    const c = cloud();
    const storage = new MemoryStorage();
    const a = device(c, storage);
    const b = device(c, storage);
    c.online = false;
    await a.save(600);
    await b.save(900);
    c.online = true;
    await Promise.all([a.save.retryPending(), b.save.retryPending()]);
    expect(readPending('u1', storage)).toEqual([]);
    expect(c.profile.totalSeconds).toBe(1500);
    expect(c.ids.size).toBe(2);
  });

  it('a window whose copy of the queue is behind drops what another window saved, without a second notice', async () => {
    const c = cloud();
    const a = device(c);
    c.online = false;
    await a.save(600);
    await a.save(900);
    // The other window still reads both sessions: the removals have not reached it.
    const stale = new MemoryStorage();
    for (const s of a.pending()) addPending('u1', s, stale);
    const b = device(c, stale);
    c.online = true;
    await a.save.retryPending();
    await b.save.retryPending();
    expect(a.said.slice(2)).toEqual(['\u{1F3C6} Achievement: First steps \u00b7 \ud83d\udd25 1']);
    expect(b.said).toEqual([]);
    expect(b.notified).toEqual([]);
    expect(b.pending()).toEqual([]);
    expect(c.profile.totalSeconds).toBe(1500);
  });

  it('retries when the profile arrives and when the browser comes back online', () => {
    let profile: { uid: string; totalSeconds?: number } | null = null;
    const listeners = new Set<() => void>();
    const target = new EventTarget();
    let retries = 0;
    const detach = attachPendingRetry({
      profiles: { subscribe: (l) => (listeners.add(l), () => listeners.delete(l)), getSnapshot: () => ({ profile }) },
      retry: () => {
        retries++;
        return Promise.reject(new Error('offline'));
      },
      target: target as unknown as Window,
    });
    const deliver = (p: { uid: string; totalSeconds?: number } | null) => {
      profile = p;
      for (const l of listeners) l();
    };
    expect(retries).toBe(0);
    deliver({ uid: 'u1', totalSeconds: 0 });
    deliver({ uid: 'u1', totalSeconds: 60 }); // a new delivery, same student
    expect(retries).toBe(1);
    target.dispatchEvent(new Event('online'));
    expect(retries).toBe(2);
    deliver(null);
    deliver({ uid: 'u2' });
    expect(retries).toBe(3);
    detach();
    target.dispatchEvent(new Event('online'));
    deliver({ uid: 'u3' });
    expect(retries).toBe(3);
  });
});
