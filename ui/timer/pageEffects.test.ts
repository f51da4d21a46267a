import { describe, expect, it } from 'vitest';
import { attachCloseGuard, closeGuardWanted, closeSaveProblem, type CloseGuardHost } from './pageEffects';
import { FakeClock, MemoryStorage } from '../base/testing/fakeClock';
import { TimerStore } from './timerStore';

const SEC = 1000;

function setup(save: (seconds: number) => unknown = () => Promise.resolve({ saved: true })) {
  const clock = new FakeClock();
  const store = new TimerStore({ clock, storage: new MemoryStorage() });
  const saved: number[] = [];
  store.attach({
    saveSession: (seconds) => {
      saved.push(seconds);
      return save(seconds);
    },
  });
  const told: boolean[] = [];
  const reports: { request: number; ok: boolean; error?: string }[] = [];
  let onSave: ((request: number) => void) | null = null;
  const host: CloseGuardHost = {
    setCloseGuard: async (on) => void told.push(on),
    onSaveRequest: (handler) => {
      onSave = handler;
      return () => (onSave = null);
    },
    reportSaved: async (request, ok, error) => void reports.push(error === undefined ? { request, ok } : { request, ok, error }),
  };
  const detach = attachCloseGuard(store, host);
  const askToSave = async (request: number) => {
    onSave?.(request);
    for (let i = 0; i < 10; i++) await Promise.resolve();
  };
  return { clock, store, told, reports, saved, detach, askToSave, listening: () => onSave !== null };
}

describe('the desktop close guard', () => {
  it('is on only while a running focus phase has more than a minute counted', () => {
    expect(closeGuardWanted({ running: true, phase: 'focus', elapsed: 61 })).toBe(true);
    expect(closeGuardWanted({ running: true, phase: 'focus', elapsed: 60 })).toBe(false);
    expect(closeGuardWanted({ running: false, phase: 'focus', elapsed: 3000 })).toBe(false);
    expect(closeGuardWanted({ running: true, phase: 'break', elapsed: 3000 })).toBe(false);
  });

  it('tells the host each change, once: off at start, on past a minute, off when paused or finished', () => {
    const t = setup();
    expect(t.told).toEqual([false]);
    t.store.start();
    t.clock.advance(60 * SEC);
    expect(t.told).toEqual([false]);
    t.clock.advance(2 * SEC);
    expect(t.told).toEqual([false, true]);
    t.clock.advance(30 * SEC);
    expect(t.told).toEqual([false, true]);
    t.store.pause();
    expect(t.told).toEqual([false, true, false]);
    t.store.start();
    t.clock.advance(SEC);
    expect(t.told).toEqual([false, true, false, true]);
    t.store.stop();
    expect(t.told).toEqual([false, true, false, true, false]);
  });

  it('"Save and quit" saves through the timer and answers the request', async () => {
    const t = setup();
    t.store.start();
    t.clock.advance(125 * SEC);
    await t.askToSave(3);
    expect(t.saved).toEqual([125]);
    expect(t.reports).toEqual([{ request: 3, ok: true }]);
    expect(t.store.getSnapshot().running).toBe(false);
    expect(t.told.at(-1)).toBe(false);
  });

  it('a failed save is answered with words for the student', async () => {
    const t = setup(() => Promise.resolve({ saved: false, reason: 'failed', error: 'Failed to fetch', kept: true }));
    t.store.start();
    t.clock.advance(125 * SEC);
    await t.askToSave(1);
    expect(t.reports).toEqual([
      {
        request: 1,
        ok: false,
        error:
          'The cloud could not be reached. The session waits on this computer and is saved the next time Mossbright reaches the cloud.',
      },
    ]);
  });

  it('a session that already ended has nothing to save and is answered as saved', async () => {
    const t = setup();
    await t.askToSave(2);
    expect(t.saved).toEqual([]);
    expect(t.reports).toEqual([{ request: 2, ok: true }]);
  });

  it('detaching stops listening', () => {
    const t = setup();
    expect(t.listening()).toBe(true);
    t.detach();
    expect(t.listening()).toBe(false);
  });

  it('reads a save result', () => {
    expect(closeSaveProblem({ saved: true })).toBeNull();
    expect(closeSaveProblem(undefined)).toBe('The session could not be saved.');
    expect(closeSaveProblem({ saved: false, reason: 'failed', error: 'x', kept: false })).toContain('could not be kept');
  });
});
