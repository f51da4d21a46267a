import { describe, expect, it } from 'vitest';
import { CONFIG_KEY, DEFAULT_CONFIG, SCENE_KEY } from './config';
import { FakeClock, MemoryStorage } from '../base/testing/fakeClock';
import { TimerStore, isIdle, type TimerHooks } from './timerStore';

function setup(cfg: Partial<typeof DEFAULT_CONFIG> = {}, stored?: Record<string, string>) {
  const clock = new FakeClock();
  const storage = new MemoryStorage();
  for (const [k, v] of Object.entries(stored ?? {})) storage.map.set(k, v);
  const store = new TimerStore({ clock, storage });
  const calls: { hook: keyof TimerHooks; args: unknown[]; at: number }[] = [];
  const record =
    (hook: keyof TimerHooks) =>
    (...args: unknown[]) => {
      calls.push({ hook, args, at: clock.now() });
    };
  store.attach({
    saveSession: record('saveSession'),
    notify: record('notify'),
    playChime: record('playChime'),
    primeNotificationPermission: record('primeNotificationPermission'),
    gate: record('gate'),
    leaveRoom: record('leaveRoom'),
  });
  calls.length = 0;
  if (Object.keys(cfg).length) store.setCfg(cfg);
  const saves = () => calls.filter((c) => c.hook === 'saveSession').map((c) => c.args[0]);
  const of = (hook: keyof TimerHooks) => calls.filter((c) => c.hook === hook);
  return { clock, storage, store, calls, saves, of, s: () => store.getSnapshot() };
}

const MIN = 60_000;

describe('focus phase end', () => {
  it('ends once after a hidden window, records the target and starts the break at that moment', () => {
    const t = setup();
    t.store.setMode('pomodoro');
    t.store.start();
    t.clock.advance(10 * MIN);
    t.clock.jump(40 * MIN); // window hidden: no ticks for 40 minutes
    const wokeAt = t.clock.now();
    t.clock.advance(250);
    expect(t.saves()).toEqual([25 * 60]);
    expect(t.of('notify')).toHaveLength(1);
    expect(t.of('notify')[0]!.args.slice(0, 3)).toEqual(['Focus complete', 'Nice work. Time for a break.', true]);
    expect(t.s()).toMatchObject({ phase: 'break', running: true, elapsed: 0, cycles: 1, target: 5 * 60 });
    expect(t.of('saveSession')[0]!.at).toBe(wokeAt + 250);
    t.clock.advance(2000);
    expect(t.s().elapsed).toBe(2);
    expect(t.saves()).toHaveLength(1);
  });

  it('lowering focusMin below the elapsed time ends the phase with the new target', () => {
    const t = setup();
    t.store.start();
    t.clock.advance(12 * MIN);
    t.store.setCfg({ focusMin: 10 });
    t.clock.advance(250);
    expect(t.saves()).toEqual([600]);
    expect(t.of('notify')[0]!.args[1]).toBe('Nice work. Your session was saved.');
    expect(t.s()).toMatchObject({ phase: 'focus', running: false, elapsed: 0, cycles: 0 });
  });

  it('chimes with the configured volume only when sound is on', () => {
    const on = setup({ volume: 30, focusMin: 1 });
    on.store.start();
    on.clock.advance(MIN);
    expect(on.of('playChime').map((c) => c.args[0])).toEqual([30]);
    const off = setup({ sound: false, focusMin: 1 });
    off.store.start();
    off.clock.advance(MIN);
    expect(off.of('playChime')).toHaveLength(0);
  });

  it.each([
    ['notifications off', { notifications: false }],
    ['focus alerts off', { nFocus: false }],
  ])('raises no focus alert with %s, but still saves', (_, cfg) => {
    const t = setup({ ...cfg, focusMin: 1 });
    t.store.start();
    t.clock.advance(MIN);
    expect(t.of('notify')).toHaveLength(0);
    expect(t.saves()).toEqual([60]);
  });

  it('arms the break without starting it when autoStartNext is off, and the break ends into armed focus', () => {
    const t = setup({ autoStartNext: false, focusMin: 1, breakMin: 1 });
    t.store.setMode('pomodoro');
    t.store.start();
    t.clock.advance(MIN + 250);
    expect(t.s()).toMatchObject({ phase: 'break', running: false, elapsed: 0 });
    expect(isIdle(t.s())).toBe(true);
    t.store.start();
    t.clock.advance(MIN);
    expect(t.of('notify').map((c) => c.args[0])).toEqual(['Focus complete', 'Break over']);
    expect(t.of('notify')[1]!.args[1]).toBe('Back to focus.');
    expect(t.s()).toMatchObject({ phase: 'focus', running: false, elapsed: 0, cycles: 1 });
  });

  it('hands the end of a phase to the attached alert, wanted or not as the settings say', () => {
    const t = setup({ focusMin: 1 });
    const alerts: unknown[][] = [];
    t.store.attach({ notify: (...args) => void alerts.push(args) });
    t.store.start();
    t.clock.advance(MIN);
    expect(alerts).toEqual([['Focus complete', 'Nice work. Your session was saved.', true]]);
  });

  it('a stopwatch never ends by itself and shows unpadded hours past 100', () => {
    const t = setup();
    t.store.setMode('stopwatch');
    t.store.start();
    t.clock.jump(100 * 3600 * 1000);
    t.clock.advance(250);
    expect(t.saves()).toEqual([]);
    expect(t.s().display).toBe(100 * 3600);
    expect(t.s().target).toBe(0);
  });
});

describe('operations', () => {
  it('stop under a minute still hands the elapsed seconds to saveSession', () => {
    const t = setup();
    t.store.start();
    t.clock.advance(42_900);
    t.store.stop();
    expect(t.saves()).toEqual([42]);
    expect(isIdle(t.s())).toBe(true);
    expect(t.of('notify')).toHaveLength(0);
    expect(t.of('playChime')).toHaveLength(0);
  });

  it('a second Finish, or Finish on an idle or ready focus phase, saves nothing and changes nothing', () => {
    const t = setup({ autoStartNext: false });
    t.store.stop(); // idle from the start
    t.store.start();
    t.clock.advance(90_000);
    t.store.stop();
    t.store.stop();
    expect(t.saves()).toEqual([90]);
    t.store.setMode('pomodoro');
    t.store.start();
    t.clock.advance(25 * MIN); // round ends, the break waits
    t.store.start();
    t.clock.advance(5 * MIN); // break ends, the next focus phase waits
    expect(t.s()).toMatchObject({ phase: 'focus', running: false, cycles: 1 });
    t.store.stop();
    t.store.start();
    t.clock.advance(30_000);
    t.store.pause();
    t.store.stop(); // paused with time counted: saved
    t.store.stop();
    expect(t.saves()).toEqual([90, 1500, 30]);
    const seen: unknown[] = [];
    t.store.subscribe(() => seen.push(t.s()));
    t.store.stop();
    expect(seen).toEqual([]);
  });

  it('stop in a break saves nothing and keeps cycles', () => {
    const t = setup();
    t.store.setMode('pomodoro');
    t.store.start();
    t.clock.advance(5 * MIN);
    t.store.skip();
    expect(t.s()).toMatchObject({ phase: 'break', cycles: 1 });
    t.clock.advance(MIN);
    t.store.stop();
    expect(t.saves()).toEqual([300]);
    expect(t.s()).toMatchObject({ phase: 'focus', running: false, cycles: 1, mode: 'pomodoro' });
  });

  it('skip in a break starts focus running even with autoStartNext off', () => {
    const t = setup({ autoStartNext: false });
    t.store.setMode('pomodoro');
    t.store.start();
    t.store.skip();
    expect(t.s()).toMatchObject({ phase: 'break', running: true });
    t.store.pause();
    t.store.skip();
    expect(t.s()).toMatchObject({ phase: 'focus', running: true, elapsed: 0 });
  });

  it('skip does nothing in focus or stopwatch mode', () => {
    for (const mode of ['focus', 'stopwatch'] as const) {
      const t = setup();
      t.store.setMode(mode);
      t.store.start();
      t.clock.advance(3 * MIN);
      t.store.skip();
      expect(t.saves()).toEqual([]);
      expect(t.s()).toMatchObject({ phase: 'focus', running: true, elapsed: 180 });
    }
  });

  it('setMode is ignored while running and while paused, even under a second', () => {
    const t = setup();
    t.store.start();
    t.store.setMode('stopwatch');
    expect(t.s().mode).toBe('focus');
    t.clock.advance(400);
    t.store.pause();
    expect(t.s().elapsed).toBe(0);
    t.store.setMode('stopwatch');
    expect(t.s().mode).toBe('focus');
    t.store.stop();
    t.store.setMode('stopwatch');
    expect(t.s().mode).toBe('stopwatch');
  });

  it('setMode from a ready break returns to idle focus and resets cycles', () => {
    const t = setup({ autoStartNext: false });
    t.store.setMode('pomodoro');
    t.store.start();
    t.store.skip();
    t.store.pause();
    t.store.stop();
    t.store.start();
    t.store.skip();
    t.store.stop(); // ends the break, keeps cycles
    expect(t.s().cycles).toBe(2);
    t.store.setMode('pomodoro');
    expect(t.s()).toMatchObject({ phase: 'focus', cycles: 0 });
  });

  it('pause keeps the counted time and start resumes it', () => {
    const t = setup();
    t.store.start();
    t.clock.advance(30_000);
    t.store.pause();
    t.clock.advance(10 * MIN);
    expect(t.s().elapsed).toBe(30);
    t.store.start();
    t.clock.advance(15_000);
    expect(t.s().elapsed).toBe(45);
    expect(t.clock.pendingTimers).toBe(1);
  });

  it('primes the notification permission on start only when notifications are on', () => {
    const on = setup();
    on.store.start();
    expect(on.of('primeNotificationPermission')).toHaveLength(1);
    const off = setup({ notifications: false });
    off.store.start();
    expect(off.of('primeNotificationPermission')).toHaveLength(0);
  });

  it('tells the ambient gate about every change of running', () => {
    const t = setup();
    t.store.start();
    t.store.start();
    t.store.pause();
    t.store.start();
    t.store.stop();
    expect(t.of('gate').map((c) => c.args[0])).toEqual([true, false, true, false]);
  });

  it('leaveRoom runs the leave action only while in a room', () => {
    const t = setup();
    t.store.leaveRoom();
    expect(t.of('leaveRoom')).toHaveLength(0);
    t.store.joinRoom('r1', 'Library');
    expect(t.s()).toMatchObject({ roomId: 'r1', roomName: 'Library' });
    t.store.leaveRoom();
    expect(t.of('leaveRoom').map((c) => c.args[0])).toEqual(['r1']);
    expect(t.s()).toMatchObject({ roomId: null, roomName: '' });
  });

  it('a failing hook does not break the timer', () => {
    const t = setup({ focusMin: 1 });
    t.store.attach({
      saveSession: () => Promise.reject(new Error('offline')),
      notify: () => {
        throw new Error('no notifications');
      },
    });
    t.store.setMode('pomodoro');
    t.store.start();
    t.clock.advance(MIN);
    expect(t.s()).toMatchObject({ phase: 'break', running: true, cycles: 1 });
  });
});

describe('pomodoro rounds', () => {
  function breaks(longBreakEvery: number, rounds: number) {
    const t = setup({ longBreakEvery, focusMin: 1 });
    t.store.setMode('pomodoro');
    t.store.start();
    const lengths: number[] = [];
    for (let i = 0; i < rounds; i++) {
      t.clock.advance(MIN);
      lengths.push(t.s().target / 60);
      t.clock.advance(t.s().target * 1000);
    }
    return lengths;
  }

  it.each([
    [4, [5, 5, 5, 15, 5, 5, 5, 15]],
    [2, [5, 15, 5, 15, 5, 15]],
  ])('with longBreakEvery %i the breaks run %j', (every, expected) => {
    expect(breaks(every, expected.length)).toEqual(expected);
  });
});

describe('stored settings', () => {
  it('lays stored fields over the defaults and writes the merged object back', () => {
    const t = setup({}, { [CONFIG_KEY]: JSON.stringify({ focusMin: 50, sound: false }) });
    expect(t.s().cfg).toEqual({ ...DEFAULT_CONFIG, focusMin: 50, sound: false });
    t.store.setCfg({ breakMin: 7 });
    expect(JSON.parse(t.storage.map.get(CONFIG_KEY)!)).toEqual({ ...DEFAULT_CONFIG, focusMin: 50, sound: false, breakMin: 7 });
  });

  it.each([
    ['unparseable text', '{nope'],
    ['a list', '[1,2]'],
    ['values of the wrong kind', JSON.stringify({ focusMin: '50', sound: 1, streakTime: null })],
    ['times that are no time of the day', JSON.stringify({ reminder: '25:99', streakTime: '21:60' })],
    ['an empty streak time (only the reminder may be off)', JSON.stringify({ streakTime: '' })],
  ])('falls back to the defaults for %s', (_, text) => {
    const t = setup({}, { [CONFIG_KEY]: text });
    expect(t.s().cfg).toEqual(DEFAULT_CONFIG);
  });

  it('keeps stored times of the day, and an empty reminder (off)', () => {
    const cfg = setup({}, { [CONFIG_KEY]: JSON.stringify({ reminder: '23:59', streakTime: '00:00' }) }).s().cfg;
    expect([cfg.reminder, cfg.streakTime]).toEqual(['23:59', '00:00']);
    expect(setup({}, { [CONFIG_KEY]: JSON.stringify({ reminder: '' }) }).s().cfg.reminder).toBe('');
  });

  it('reads and writes the scene as plain text, empty meaning the default', () => {
    expect(setup({}, { [SCENE_KEY]: 'custom:abc' }).s().scene).toBe('custom:abc');
    expect(setup({}, { [SCENE_KEY]: '' }).s().scene).toBe('coffee');
    const t = setup();
    t.store.setScene('rain');
    expect(t.storage.map.get(SCENE_KEY)).toBe('rain');
  });

  it('works on defaults when storage throws', () => {
    const clock = new FakeClock();
    const storage = new MemoryStorage();
    storage.broken = true;
    const store = new TimerStore({ clock, storage });
    store.setCfg({ focusMin: 5 });
    store.setScene('cat');
    expect(store.getSnapshot()).toMatchObject({ scene: 'cat', target: 300 });
  });
});

describe('unload guard', () => {
  it('asks only from 60 s of focus, running or paused, never in a break or when idle', () => {
    const t = setup();
    expect(t.store.shouldConfirmUnload()).toBe(false);
    t.store.setMode('pomodoro');
    t.store.start();
    t.clock.advance(59_999);
    expect(t.store.shouldConfirmUnload()).toBe(false);
    t.clock.advance(1);
    expect(t.store.shouldConfirmUnload()).toBe(true);
    t.store.pause();
    expect(t.store.shouldConfirmUnload()).toBe(true);
    t.store.skip();
    t.clock.advance(3 * MIN);
    expect(t.store.shouldConfirmUnload()).toBe(false);
  });
});

describe('randomized against a model of start/pause events', () => {
  // A tiny deterministic generator, so a failing seed can be pinned.
  function rng(seed: number) {
    let s = seed >>> 0;
    return () => {
      s = (s * 1664525 + 1013904223) >>> 0;
      return s / 2 ** 32;
    };
  }

  for (const seed of [1, 7, 42, 2024, 99991]) {
    it(`seed ${seed}: elapsed follows the clock whatever the tick pattern`, () => {
      const random = rng(seed);
      const t = setup();
      t.store.setMode('stopwatch');
      let running = false;
      let counted = 0;
      let since = 0;
      let lastNotified = t.clock.now();
      t.store.subscribe(() => {
        lastNotified = t.clock.now();
      });
      for (let step = 0; step < 300; step++) {
        const r = random();
        if (r < 0.2) {
          t.store.start();
          if (!running) since = t.clock.now();
          running = true;
        } else if (r < 0.35) {
          t.store.pause();
          if (running) counted += t.clock.now() - since;
          running = false;
        } else if (r < 0.5) {
          t.clock.jump(Math.floor(random() * 90_000));
        } else {
          t.clock.advance(Math.floor(random() * 5_000));
        }
        t.clock.advance(250); // at least one tick has refreshed the clock reading
        const model = counted + (running ? lastNotified - since : 0);
        expect(t.s().elapsed).toBe(Math.floor(model / 1000));
        expect(t.s().running).toBe(running);
      }
    });
  }
});
