// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyText, kitCall, kitToast } from './kit';
import { codeFromParts, colorFromInput, dateFromInput, dayFromDetail, TIME_FORMAT_MESSAGE, timeFromInput, timeProblem } from './formats';
import { kitUpgradeProbe } from './probe';
import { listenOnElement } from './listen';

const g = globalThis as { Velmo?: unknown };
afterEach(() => {
  delete g.Velmo;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('kitCall', () => {
  it('calls the function at the path with its parent as the receiver', () => {
    const glass = { mode: 'x', preset(this: { mode: string }, name: string) { this.mode = name; return `set ${name}`; } };
    g.Velmo = { glass };
    expect(kitCall('glass.preset', 'frosted')).toBe('set frosted');
    expect(glass.mode).toBe('frosted');
  });

  it.each([
    ['no kit at all', undefined, 'glass.reset'],
    ['no glass member', { toast: {} }, 'glass.reset'],
    ['a member that is not a function', { glass: { reset: 3 } }, 'glass.reset'],
    ['a member of a primitive', { glass: 'on' }, 'glass.reset'],
    ['an empty path', {}, ''],
    ['a throwing function', { glass: { reset: () => { throw new Error('boom'); } } }, 'glass.reset'],
  ])('does nothing with %s', (_, kit, path) => {
    g.Velmo = kit;
    expect(() => kitCall(path)).not.toThrow();
    expect(kitCall(path)).toBeUndefined();
  });
});

describe('kitToast', () => {
  it('shows the kind asked for and reports true', () => {
    const success = vi.fn();
    g.Velmo = { toast: { success, error: vi.fn() } };
    expect(kitToast('success', 'Saved')).toBe(true);
    expect(success).toHaveBeenCalledWith('Saved');
  });

  it.each([
    ['without the kit', undefined],
    ['without toast', {}],
    ['without that kind', { toast: { success: () => {} } }],
    ['when the call throws', { toast: { error: () => { throw new Error('x'); } } }],
  ])('reports false %s', (_, kit) => {
    g.Velmo = kit;
    expect(kitToast('error', 'Could not save')).toBe(false);
  });
});

describe('copyText', () => {
  it('writes to the clipboard and toasts "Copied"', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    const success = vi.fn();
    g.Velmo = { toast: { success } };
    expect(await copyText('AB12CD')).toBe(true);
    expect(writeText).toHaveBeenCalledWith('AB12CD');
    expect(success).toHaveBeenCalledWith('Copied');
    vi.unstubAllGlobals();
  });

  it('shows nothing and reports false when the clipboard refuses', async () => {
    vi.stubGlobal('navigator', { clipboard: { writeText: vi.fn().mockRejectedValue(new Error('denied')) } });
    document.execCommand = vi.fn().mockReturnValue(false);
    const success = vi.fn();
    g.Velmo = { toast: { success } };
    expect(await copyText('x')).toBe(false);
    expect(success).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});

describe('kitUpgradeProbe', () => {
  it('answers after the delay whether the kit drew into the element', () => {
    vi.useFakeTimers();
    const empty = document.createElement('div');
    const drawn = document.createElement('div');
    const answers: Array<[string, boolean]> = [];
    kitUpgradeProbe(empty, 900, (ok) => answers.push(['empty', ok]));
    kitUpgradeProbe(drawn, 900, (ok) => answers.push(['drawn', ok]));
    drawn.appendChild(document.createElement('input'));
    vi.advanceTimersByTime(899);
    expect(answers).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(answers).toEqual([['empty', false], ['drawn', true]]);
  });

  it('never answers once cancelled', () => {
    vi.useFakeTimers();
    const onDecided = vi.fn();
    kitUpgradeProbe(document.createElement('div'), 900, onDecided)();
    vi.advanceTimersByTime(2000);
    expect(onDecided).not.toHaveBeenCalled();
  });
});

describe('listenOnElement', () => {
  it('subscribes every name and lets go of all of them', () => {
    const el = document.createElement('div');
    const seen: string[] = [];
    const off = listenOnElement(el, ['input', 'velmo:otp-complete'], (e) => seen.push(e.type));
    el.dispatchEvent(new Event('input'));
    el.dispatchEvent(new CustomEvent('velmo:otp-complete'));
    off();
    el.dispatchEvent(new Event('input'));
    expect(seen).toEqual(['input', 'velmo:otp-complete']);
  });
});

describe('what the wrappers pass on', () => {
  it.each([
    ['#ABCDEF', '#abcdef'],
    ['#7be0ad', '#7be0ad'],
    ['red', null],
    ['#abc', null],
    ['#abcdefff', null],
    [' #abcdef', null],
  ])('colour %j → %j', (text, want) => expect(colorFromInput(text)).toBe(want));

  it.each([
    ['09:30', '09:30'],
    [' 21:00 ', '21:00'],
    ['', ''],
    ['9:30', null],
    ['09:3', null],
    ['0930', null],
    ['00:00', '00:00'],
    ['23:59', '23:59'],
    ['24:00', null],
    ['25:99', null],
    ['12:60', null],
  ])('time %j → %j', (text, want) => expect(timeFromInput(text)).toBe(want));

  // While typing only a whole HH:MM is judged; once the field is left, every non-time is.
  it.each([
    ['25:99', false, TIME_FORMAT_MESSAGE],
    ['25:99', true, TIME_FORMAT_MESSAGE],
    ['12:345', false, TIME_FORMAT_MESSAGE],
    ['2', false, null],
    ['21:', false, null],
    ['21:', true, TIME_FORMAT_MESSAGE],
    ['9:30', true, TIME_FORMAT_MESSAGE],
    ['soon', true, TIME_FORMAT_MESSAGE],
    ['21:30', true, null],
    [' 07:05 ', false, null],
    ['', true, null],
  ] as const)('time problem of %j (left the field: %s) → %j', (text, finished, want) => {
    expect(timeProblem(text, finished)).toBe(want);
  });

  it.each([
    ['2026-03-09', '2026-03-09'],
    ['  ', ''],
    ['2026-3-9', null],
    ['09/03/2026', null],
  ])('date %j → %j', (text, want) => expect(dateFromInput(text)).toBe(want));

  it.each([
    [{ value: '2026-03-09' }, '2026-03-09'],
    [{ value: '2026-3-9' }, null],
    [{ value: 20260309 }, null],
    ['2026-03-09', null],
    [null, null],
  ])('calendar detail %j → %j', (detail, want) => expect(dayFromDetail(detail)).toBe(want));

  it.each([
    [['a', 'b', '3'], 6, 'AB3'],
    [['abcdefgh'], 6, 'ABCDEF'],
    [['x', 'y'], 1, 'X'],
  ])('code %j cut to %d → %j', (parts, length, want) => expect(codeFromParts(parts, length)).toBe(want));
});
