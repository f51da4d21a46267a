import { describe, expect, it } from 'vitest';
import { FakeClock, MemoryStorage } from '../base/testing/fakeClock';
import { TimerStore } from '../timer/timerStore';
import { NoticeDisplay, noticeKind, OWN_TOAST_MS } from './notices';

describe('noticeKind', () => {
  it.each([
    ['Sessions under 1 minute aren\'t saved.', 'error'],
    ['SESSIONS UNDER 1 MINUTE AREN\'T SAVED.', 'error'],
    ['Could not save the session.', 'error'],
    ['could not reach the cloud', 'error'],
    ['Saved 25 min of Maths.', 'success'],
    ['We could not save it', 'success'],
    ['Daily goal reached!', 'success'],
  ] as const)('%s → %s', (text, kind) => {
    expect(noticeKind(text)).toBe(kind);
  });
});

function rig(kitAccepts: boolean) {
  const clock = new FakeClock();
  const timer = new TimerStore({ clock, storage: new MemoryStorage() });
  const toasts: string[] = [];
  const display = new NoticeDisplay(timer, {
    clock,
    toast: (kind, text) => {
      if (kitAccepts) toasts.push(`${kind}:${text}`);
      return kitAccepts;
    },
  });
  display.start();
  return { clock, timer, toasts, display };
}

describe('NoticeDisplay', () => {
  it('hands a notice to the kit toast with its kind and clears it at once, keeping it in the log', () => {
    const { timer, toasts, display } = rig(true);
    timer.say("Sessions under 1 minute aren't saved.");
    timer.say('Saved 25 min.');
    expect(toasts).toEqual(["error:Sessions under 1 minute aren't saved.", 'success:Saved 25 min.']);
    expect(timer.getSnapshot().notice).toBeNull();
    expect(timer.getSnapshot().log.map((e) => e.text)).toEqual(['Saved 25 min.', "Sessions under 1 minute aren't saved."]);
    expect(display.getSnapshot()).toBeNull();
  });

  it('without the kit shows its own toast and clears it 5000 ms after the notice', () => {
    const { clock, timer, display } = rig(false);
    timer.say('Could not save the session.');
    expect(display.getSnapshot()).toBe('Could not save the session.');
    clock.advance(OWN_TOAST_MS - 1);
    expect(timer.getSnapshot().notice).toBe('Could not save the session.');
    clock.advance(1);
    expect(timer.getSnapshot().notice).toBeNull();
    expect(display.getSnapshot()).toBeNull();
  });

  it('clears itself whether or not the timer runs', () => {
    const { clock, timer, display } = rig(false);
    timer.start();
    timer.say('Saved.');
    clock.advance(OWN_TOAST_MS);
    expect(display.getSnapshot()).toBeNull();
    expect(timer.getSnapshot().running).toBe(true);
  });

  it('a new notice, even with the same text, starts a new 5000 ms', () => {
    const { clock, timer, display } = rig(false);
    timer.say('Saved.');
    clock.advance(3000);
    timer.say('Saved.');
    clock.advance(3000);
    expect(display.getSnapshot()).toBe('Saved.');
    clock.advance(2000);
    expect(display.getSnapshot()).toBeNull();
  });

  it('a click clears the notice, and the stale expiry does not clear a later one early', () => {
    const { clock, timer, display } = rig(false);
    timer.say('First');
    display.dismiss();
    expect(display.getSnapshot()).toBeNull();
    clock.advance(4000);
    timer.say('Second');
    clock.advance(1500);
    expect(display.getSnapshot()).toBe('Second');
  });

  it('stop leaves no pending expiry behind', () => {
    const { clock, timer, display } = rig(false);
    timer.say('Saved.');
    display.stop();
    expect(clock.pendingTimers).toBe(0);
    expect(display.getSnapshot()).toBeNull();
  });
});
