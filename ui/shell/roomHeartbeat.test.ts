// A room desk follows the real timer: the cloud's heartbeat driven by the
// timer store the way the shell wires them together.
import { describe, expect, test } from 'vitest';
import { FakeClock } from '../base/testing/fakeClock';
import { startPresenceHeartbeat, type DeskWrite, type HeartbeatProfile } from '../cloud/roomPresence';
import { TimerStore } from '../timer/timerStore';

const T0 = Date.UTC(2026, 0, 5, 9, 0, 0);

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
