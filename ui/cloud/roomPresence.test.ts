import { describe, expect, test } from 'vitest';
import { FakeClock } from '../base/testing/fakeClock';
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
