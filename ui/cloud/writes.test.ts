import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeClock } from '../base/testing/fakeClock';
import { WRITE_LATE_MS, failureText, followWrite, lateText } from './writes';

afterEach(() => vi.restoreAllMocks());

/** An error as the cloud library throws it: named FirebaseError, with a code. */
const cloudError = (code: string, message: string) => Object.assign(new Error(message), { name: 'FirebaseError', code });

describe('failureText', () => {
  it.each([
    ['unavailable', 'Could not create the room. Check your connection and try again.'],
    ['deadline-exceeded', 'Could not create the room. Check your connection and try again.'],
    ['permission-denied', 'Could not create the room: the cloud did not accept it. Try again, or sign out and back in.'],
    ['invalid-argument', 'Could not create the room: the cloud did not accept it. Try again, or sign out and back in.'],
    ['not-found', 'Could not create the room. Try again in a moment.'],
  ] as const)('a cloud error coded %s says it in plain words and logs the raw text', (code, text) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const raw = cloudError(code, 'Missing or insufficient permissions (raw SDK text)');
    expect(failureText('create the room', raw)).toBe(text);
    expect(warn).toHaveBeenCalledWith('Mossbright: could not create the room:', raw);
  });

  it("keeps the app's own sentence and replaces anything without one", () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(failureText('join', new Error('No room with that code.'))).toBe('No room with that code.');
    expect(failureText('join', new Error('  '))).toBe('Could not join. Try again in a moment.');
    expect(failureText('join', 'boom')).toBe('Could not join. Try again in a moment.');
  });
});

describe('followWrite', () => {
  function watch(write: Promise<unknown>, clock: FakeClock) {
    const seen: string[] = [];
    const stop = followWrite(write, 'save the task', {
      saved: () => seen.push('saved'),
      late: () => seen.push('late'),
      failed: (text) => seen.push(`failed: ${text}`),
    }, clock);
    return { seen, stop };
  }
  const settled = () => new Promise((ok) => setTimeout(ok, 0));

  it('a write answered in time is only saved', async () => {
    const clock = new FakeClock();
    const { seen } = watch(Promise.resolve(), clock);
    await settled();
    clock.advance(WRITE_LATE_MS * 2);
    expect(seen).toEqual(['saved']);
    expect(clock.pendingTimers).toBe(0);
  });

  it('a queued write is late once, then saved when the server answers', async () => {
    const clock = new FakeClock();
    let answer!: () => void;
    const { seen } = watch(new Promise<void>((ok) => (answer = ok)), clock);
    clock.advance(WRITE_LATE_MS - 1);
    expect(seen).toEqual([]);
    clock.advance(1);
    expect(seen).toEqual(['late']);
    answer();
    await settled();
    expect(seen).toEqual(['late', 'saved']);
  });

  it('a refused write fails with the sentence for the student', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const clock = new FakeClock();
    const { seen } = watch(Promise.reject(cloudError('permission-denied', 'raw')), clock);
    await settled();
    expect(seen).toEqual(['failed: Could not save the task: the cloud did not accept it. Try again, or sign out and back in.']);
    expect(clock.pendingTimers).toBe(0);
  });

  it('says nothing more once stopped', async () => {
    const clock = new FakeClock();
    let answer!: () => void;
    const { seen, stop } = watch(new Promise<void>((ok) => (answer = ok)), clock);
    stop();
    clock.advance(WRITE_LATE_MS);
    answer();
    await settled();
    expect(seen).toEqual([]);
  });

  it('names what will be saved', () => {
    expect(lateText('The task')).toBe('Not saved yet: you seem to be offline. The task will be saved when you are back online.');
  });
});
