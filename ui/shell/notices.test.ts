import { describe, expect, it } from 'vitest';
import { NoticeStore, type NoticeKind } from '../base/notices';
import { FakeClock } from '../base/testing/fakeClock';
import { KIT_TOAST_KIND, NoticeDisplay, OWN_TOAST_MS } from './notices';

describe('the notice bus', () => {
  it('keeps the three newest notices, newest first, with their kinds, and clearing adds nothing', () => {
    const bus = new NoticeStore(new FakeClock());
    for (const text of ['a', 'b', 'c']) bus.say('success', text);
    bus.say('error', 'd');
    expect(bus.getSnapshot().notice).toMatchObject({ kind: 'error', text: 'd' });
    bus.clear();
    expect(bus.getSnapshot().notice).toBeNull();
    expect(bus.getSnapshot().log.map((e) => `${e.kind}:${e.text}`)).toEqual(['error:d', 'success:c', 'success:b']);
    expect(new Set(bus.getSnapshot().log.map((e) => e.id)).size).toBe(3);
  });
});

function rig(kitAccepts: boolean) {
  const clock = new FakeClock();
  const bus = new NoticeStore(clock);
  const toasts: string[] = [];
  const display = new NoticeDisplay(bus, {
    clock,
    toast: (kind, text) => {
      if (kitAccepts) toasts.push(`${kind}:${text}`);
      return kitAccepts;
    },
  });
  display.start();
  return { clock, bus, toasts, display };
}

describe('NoticeDisplay', () => {
  it('hands a notice to the kit toast with its kind and clears it at once, keeping it in the log', () => {
    const { bus, toasts, display } = rig(true);
    bus.say('error', "Sessions under 1 minute aren't saved.");
    bus.say('success', 'Saved 25 min.');
    expect(toasts).toEqual(["error:Sessions under 1 minute aren't saved.", 'success:Saved 25 min.']);
    expect(bus.getSnapshot().notice).toBeNull();
    expect(bus.getSnapshot().log.map((e) => e.text)).toEqual(['Saved 25 min.', "Sessions under 1 minute aren't saved."]);
    expect(display.getSnapshot()).toBeNull();
  });

  it("without the kit shows its own toast, of the notice's kind, and clears it 5000 ms after the notice", () => {
    const { clock, bus, display } = rig(false);
    bus.say('error', 'Could not save the session.');
    expect(display.getSnapshot()).toMatchObject({ kind: 'error', text: 'Could not save the session.' });
    clock.advance(OWN_TOAST_MS - 1);
    expect(bus.getSnapshot().notice?.text).toBe('Could not save the session.');
    clock.advance(1);
    expect(bus.getSnapshot().notice).toBeNull();
    expect(display.getSnapshot()).toBeNull();
  });

  it('a new notice, even with the same text, starts a new 5000 ms', () => {
    const { clock, bus, display } = rig(false);
    bus.say('success', 'Saved.');
    clock.advance(3000);
    bus.say('success', 'Saved.');
    clock.advance(3000);
    expect(display.getSnapshot()?.text).toBe('Saved.');
    clock.advance(2000);
    expect(display.getSnapshot()).toBeNull();
  });

  it('a click clears the notice, and the stale expiry does not clear a later one early', () => {
    const { clock, bus, display } = rig(false);
    bus.say('info', 'First');
    display.dismiss();
    expect(display.getSnapshot()).toBeNull();
    clock.advance(4000);
    bus.say('info', 'Second');
    clock.advance(1500);
    expect(display.getSnapshot()?.text).toBe('Second');
  });

  it('stop leaves no pending expiry behind', () => {
    const { clock, bus, display } = rig(false);
    bus.say('success', 'Saved.');
    display.stop();
    expect(clock.pendingTimers).toBe(0);
    expect(display.getSnapshot()).toBeNull();
  });

  // The words never decide the look: the same text shows as whatever kind it was said with.
  it.each([
    ['success', 'success'],
    ['info', 'info'],
    ['error', 'error'],
    ['level-up', 'success'],
  ] as const)('a %s notice is a kit toast of kind %s, whatever it says', (kind: NoticeKind, toast) => {
    const { bus, toasts } = rig(true);
    bus.say(kind, 'Could not believe it: sessions under 1 minute aren\'t saved.');
    expect(toasts).toEqual([`${toast}:Could not believe it: sessions under 1 minute aren't saved.`]);
    expect(KIT_TOAST_KIND[kind]).toBe(toast);
  });
});
