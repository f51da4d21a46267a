import { describe, expect, test } from 'vitest';
import { FakeClock } from '../base/testing/fakeClock';
import { TimerStore } from '../timer/timerStore';
import { normalizeJoinCode } from './joinCode';
import {
  cutMessage,
  deskTime,
  isPresent,
  nowTicker,
  orderDesks,
  presenceFilter,
  readMember,
  readMessage,
  roomMatches,
  startPresenceHeartbeat,
  type DeskWrite,
  type HeartbeatProfile,
  type RoomMember,
} from './roomPresence';

const T0 = Date.UTC(2026, 0, 5, 9, 0, 0);

function member(uid: string, fields: Partial<RoomMember> = {}): RoomMember {
  return { uid, name: uid, country: 'XX', level: 0, studying: false, since: null, lastSeen: T0, ...fields };
}

describe('presence window', () => {
  test.each([
    [0, true],
    [89_000, true],
    [89_999, true],
    [90_000, false],
    [600_000, false],
    [-120_000, true], // the writer's clock runs ahead of the reader's
  ])('a heartbeat %i ms old is present: %s', (age, present) => {
    expect(isPresent({ lastSeen: T0 - age }, T0)).toBe(present);
  });

  test('a member whose heartbeats stop disappears between 90 and 105 s, at a presence tick', () => {
    const clock = new FakeClock(T0);
    const seen: string[][] = [];
    const filter = presenceFilter((list) => seen.push(list.map((m) => m.uid)), clock);
    clock.advance(7_000);
    // Delivered 7 s after the ticker's last refresh: still judged by that time.
    filter.deliver([member('gone', { lastSeen: T0 + 7_000 }), member('stays', { lastSeen: T0 + 7_000 })]);
    expect(seen.at(-1)).toEqual(['gone', 'stays']);

    let hiddenAt = -1;
    for (let t = 7_000; t <= 200_000 && hiddenAt < 0; t += 1_000) {
      clock.advance(1_000);
      if (t % 25_000 === 0) filter.deliver([member('gone', { lastSeen: T0 + 7_000 }), member('stays', { lastSeen: clock.now() })]);
      if (!seen.at(-1)!.includes('gone')) hiddenAt = clock.now() - (T0 + 7_000);
    }
    expect(hiddenAt).toBeGreaterThanOrEqual(90_000);
    expect(hiddenAt).toBeLessThanOrEqual(105_000);
    expect(seen.at(-1)).toEqual(['stays']);
    filter.stop();
    expect(clock.pendingTimers).toBe(0);
  });

  test('every delivery is passed on; a tick that hides no one is not', () => {
    const clock = new FakeClock(T0);
    let emitted = 0;
    const filter = presenceFilter(() => emitted++, clock);
    filter.deliver([member('a')]);
    filter.deliver([member('a')]);
    expect(emitted).toBe(2);
    clock.advance(75_000);
    expect(emitted).toBe(2);
    clock.advance(15_000);
    expect(emitted).toBe(3);
    filter.stop();
  });

  test('the reader time is refreshed by the ticker, not read at each delivery', () => {
    const clock = new FakeClock(T0);
    let shown: string[] = [];
    const filter = presenceFilter((list) => (shown = list.map((m) => m.uid)), clock);
    clock.advance(14_000);
    // 89.5 s old by the ticker's time, 103.5 s old by the wall clock.
    filter.deliver([member('a', { lastSeen: T0 - 89_500 })]);
    expect(shown).toEqual(['a']);
    clock.advance(1_000);
    expect(shown).toEqual([]);
    filter.stop();
  });
});

describe('nowTicker', () => {
  test('starts at first use, refreshes at its interval and stops with its last listener', () => {
    const clock = new FakeClock(T0);
    const ticker = nowTicker(1000, clock);
    clock.advance(5_000);
    let calls = 0;
    const off = ticker.subscribe(() => calls++);
    expect(ticker.getSnapshot()).toBe(T0 + 5_000);
    clock.advance(2_500);
    expect(calls).toBe(2);
    expect(ticker.getSnapshot()).toBe(T0 + 7_000);
    off();
    expect(clock.pendingTimers).toBe(0);
  });
});

describe('desks', () => {
  test('studying members come first, each group by when it started, a missing start counting as 0', () => {
    const list = [
      member('break-late', { since: 500 }),
      member('study-late', { studying: true, since: 3_000 }),
      member('break-none'),
      member('study-early', { studying: true, since: 1_000 }),
      member('study-none', { studying: true, since: null }),
    ];
    expect(orderDesks(list).map((m) => m.uid)).toEqual([
      'study-none',
      'study-early',
      'study-late',
      'break-none',
      'break-late',
    ]);
  });

  test.each([
    [{ studying: true, since: T0 - 65_400 }, '01:05'],
    [{ studying: true, since: T0 - 3_600_000 }, '1:00:00'],
    [{ studying: true, since: T0 + 5_000 }, '00:00'],
    [{ studying: true, since: null }, 'break'],
    [{ studying: false, since: T0 - 65_000 }, 'break'],
  ])('desk time of %o is %s', (fields, text) => {
    expect(deskTime(fields, T0)).toBe(text);
  });

  test('member documents written by others are read field by field, never trusted for their type', () => {
    expect(readMember('u1', { name: { html: '<b>' }, level: '99', studying: 'yes', since: 'x', lastSeen: null })).toEqual({
      uid: 'u1',
      name: '',
      country: '',
      level: 0,
      studying: false,
      since: null,
      lastSeen: 0,
    });
    expect(readMember('u2', { uid: 'u2', level: 1e9, since: Number.NaN }).level).toBe(100);
    expect(readMember('u3', null).uid).toBe('u3');
  });

  test('a message stored by another client past the limit, or with fields of the wrong type, is read safely', () => {
    expect(readMessage('m1', { uid: 'u', name: 7, text: 'w'.repeat(5_000), createdAt: '1' })).toEqual({
      id: 'm1',
      uid: 'u',
      name: '',
      text: 'w'.repeat(300),
      createdAt: 0,
    });
  });
});

describe('text rules', () => {
  test.each([
    ['short', 'short'],
    ['x'.repeat(300), 'x'.repeat(300)],
    ['y'.repeat(10_000), 'y'.repeat(300)],
    // An emoji straddling the limit is dropped whole rather than split in half.
    ['z'.repeat(299) + '\u{1f600}', 'z'.repeat(299)],
  ])('a message is cut to 300 characters (%#)', (text, cut) => {
    expect(cutMessage(text)).toBe(cut);
  });

  test.each([
    ['Café', '', true],
    ['Café', '  CAF ', true],
    ['Night desk', 'desk', true],
    ['Library', 'night', false],
  ])('room %s matches the search %j: %s', (name, search, match) => {
    expect(roomMatches(name, search)).toBe(match);
  });

  test.each([
    [' ab2cd3 ', 'AB2CD3'],
    ['\tqwerty\n', 'QWERTY'],
    ['XYZ789', 'XYZ789'],
  ])('the typed code %j is looked up as %s', (typed, code) => {
    expect(normalizeJoinCode(typed)).toBe(code);
  });
});

describe('presence heartbeat', () => {
  function rig(initialProfile: HeartbeatProfile | null = { uid: 'me', displayName: 'Ana', country: 'PT', totalSeconds: 1800 }) {
    const clock = new FakeClock(T0);
    const timer = new TimerStore({ clock, storage: null });
    let profile = initialProfile;
    const listeners = new Set<() => void>();
    const profiles = {
      subscribe: (l: () => void) => {
        listeners.add(l);
        return () => listeners.delete(l);
      },
      getSnapshot: () => ({ profile }),
    };
    const setProfile = (p: HeartbeatProfile | null) => {
      profile = p;
      for (const l of listeners) l();
    };
    const writes: { room: string; desk: DeskWrite; at: number }[] = [];
    const stop = startPresenceHeartbeat(timer, profiles, (room, desk) => writes.push({ room, desk, at: clock.now() }), clock);
    return { clock, timer, setProfile, writes, stop };
  }

  test('joining writes the desk at once and then every 25 s, with a fresh lastSeen each time', () => {
    const { clock, timer, writes } = rig();
    clock.advance(60_000);
    expect(writes).toEqual([]);
    timer.joinRoom('cafe', 'Café');
    expect(writes).toEqual([
      {
        room: 'cafe',
        at: T0 + 60_000,
        desk: { uid: 'me', name: 'Ana', country: 'PT', level: 1, studying: false, since: null, lastSeen: T0 + 60_000 },
      },
    ]);
    clock.advance(75_000);
    expect(writes.map((w) => w.at - T0)).toEqual([60_000, 85_000, 110_000, 135_000]);
    expect(writes.map((w) => w.desk.lastSeen - T0)).toEqual([60_000, 85_000, 110_000, 135_000]);
  });

  test('start and pause restart the cycle; since leaves paused time out and stays put between writes', () => {
    const { clock, timer, writes } = rig();
    timer.joinRoom('cafe', 'Café');
    clock.advance(10_000);
    timer.start();
    expect(writes.at(-1)!.desk).toMatchObject({ studying: true, since: T0 + 10_000, lastSeen: T0 + 10_000 });
    clock.advance(60_000);
    timer.pause();
    expect(writes.at(-1)!.desk).toMatchObject({ studying: false, since: null, lastSeen: T0 + 70_000 });
    clock.advance(30_000);
    timer.start();
    // 60 s counted before the pause: the focus "began" 60 s before this moment.
    expect(writes.at(-1)!.desk).toMatchObject({ studying: true, since: T0 + 40_000 });
    const before = writes.length;
    clock.advance(50_100);
    const later = writes.slice(before);
    expect(later.map((w) => w.at - T0)).toEqual([125_000, 150_000]);
    for (const w of later) expect(w.desk.since).toBe(T0 + 40_000);
  });

  test('a running break is not studying; the cycle restarts when the phase changes', () => {
    const { clock, timer, writes } = rig();
    timer.setMode('pomodoro');
    timer.setCfg({ focusMin: 1, breakMin: 1, autoStartNext: true, notifications: false, sound: false });
    timer.joinRoom('library', 'Library');
    timer.start();
    clock.advance(60_000);
    expect(timer.getSnapshot().phase).toBe('break');
    expect(writes.at(-1)).toMatchObject({ at: T0 + 60_000, desk: { studying: false, since: null } });
  });

  test('the level and name are taken when the cycle restarts; a name change restarts it', () => {
    const { clock, timer, setProfile, writes } = rig();
    timer.joinRoom('cafe', 'Café');
    setProfile({ uid: 'me', displayName: 'Ana', country: 'PT', totalSeconds: 72_000 });
    const count = writes.length;
    clock.advance(25_000);
    expect(writes.length).toBe(count + 1);
    expect(writes.at(-1)!.desk.level).toBe(1);
    setProfile({ uid: 'me', displayName: 'Ana B', country: 'PT', totalSeconds: 72_000 });
    expect(writes.at(-1)).toMatchObject({ at: T0 + 25_000, desk: { name: 'Ana B', level: 10 } });
  });

  test('nothing is written without a profile or a room, and leaving stops the cycle', () => {
    const { clock, timer, setProfile, writes, stop } = rig(null);
    timer.joinRoom('cafe', 'Café');
    clock.advance(100_000);
    expect(writes).toEqual([]);
    setProfile({ uid: 'me', displayName: 'Ana', country: 'PT', totalSeconds: 0 });
    expect(writes).toHaveLength(1);
    timer.leaveRoom();
    clock.advance(100_000);
    expect(writes).toHaveLength(1);
    timer.joinRoom('night', 'Night desk');
    expect(writes.at(-1)!.room).toBe('night');
    stop();
    clock.advance(100_000);
    expect(writes).toHaveLength(2);
    expect(clock.pendingTimers).toBe(0);
  });

  test('a failing write, thrown or rejected, does not stop the heartbeat', () => {
    const clock = new FakeClock(T0);
    const timer = new TimerStore({ clock, storage: null });
    const profile = { uid: 'me', displayName: 'Ana', country: 'PT', totalSeconds: 0 };
    let attempts = 0;
    startPresenceHeartbeat(
      timer,
      { subscribe: () => () => undefined, getSnapshot: () => ({ profile }) },
      () => {
        attempts++;
        if (attempts % 2) throw new Error('offline');
        return Promise.reject(new Error('denied'));
      },
      clock,
    );
    timer.joinRoom('cafe', 'Café');
    clock.advance(75_000);
    expect(attempts).toBe(4);
  });
});
