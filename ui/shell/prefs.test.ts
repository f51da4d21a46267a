// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { FakeClock, MemoryStorage } from '../base/testing/fakeClock';
import { applyUiPrefs, DEFAULT_UI_PREFS, loadUiPrefs, saveUiPrefs, shownAccent, storedTheme, themeAccent, themeLabel, type LookTarget } from './prefs';
import { applyStoredLook, scheduleStoredStyle, STYLE_DELAY_MS } from './startup';

const withStored = (entries: Record<string, string>) => {
  const storage = new MemoryStorage();
  for (const [k, v] of Object.entries(entries)) storage.setItem(k, v);
  return storage;
};

describe('loadUiPrefs', () => {
  it.each([
    ['nothing stored', null, DEFAULT_UI_PREFS],
    ['text that is not JSON', '{accent', DEFAULT_UI_PREFS],
    ['a JSON array', '[1,2]', DEFAULT_UI_PREFS],
    ['a JSON string', '"#ff0000"', DEFAULT_UI_PREFS],
    ['stored fields over the defaults', '{"fontSize":18}', { ...DEFAULT_UI_PREFS, fontSize: 18 }],
    ['an upper-case accent, kept in lower case', '{"accent":"#6CC6FF"}', { ...DEFAULT_UI_PREFS, accent: '#6cc6ff', accentChosen: true }],
    ['a colour name instead of a hex colour', '{"accent":"red; x: url(evil)"}', DEFAULT_UI_PREFS],
    ['a font size out of range', '{"fontSize":2}', DEFAULT_UI_PREFS],
    ['a font size as text', '{"fontSize":"18"}', DEFAULT_UI_PREFS],
    ['a fractional font size', '{"fontSize":15.5}', DEFAULT_UI_PREFS],
    ['always-on-top as text', '{"alwaysOnTop":"yes"}', DEFAULT_UI_PREFS],
    [
      'every field valid',
      '{"accent":"#ffd166","accentChosen":true,"fontSize":20,"alwaysOnTop":true}',
      { accent: '#ffd166', accentChosen: true, fontSize: 20, alwaysOnTop: true },
    ],
  ])('%s', (_, stored, expected) => {
    const storage = stored === null ? new MemoryStorage() : withStored({ 'mb.ui': stored });
    expect(loadUiPrefs(storage)).toEqual(expected);
  });

  it('reads back what saveUiPrefs wrote', () => {
    const storage = new MemoryStorage();
    saveUiPrefs({ accent: '#c4a3ff', accentChosen: true, fontSize: 14, alwaysOnTop: true }, storage);
    expect(loadUiPrefs(storage)).toEqual({ accent: '#c4a3ff', accentChosen: true, fontSize: 14, alwaysOnTop: true });
  });

  // Before the mark existed every save stored the default accent too, chosen or not.
  it.each([
    ['no accent stored: the theme decides', '{"fontSize":18}', false],
    ['the default stored without the mark: never chosen', '{"accent":"#7be0ad","fontSize":18}', false],
    ['another colour stored without the mark: a choice of old, kept', '{"accent":"#ff7a90"}', true],
    ['the default picked on purpose, marked', '{"accent":"#7be0ad","accentChosen":true}', true],
    ['a colour marked as not chosen', '{"accent":"#ff7a90","accentChosen":false}', false],
    ['a mark of the wrong type counts as missing', '{"accent":"#ff7a90","accentChosen":"no"}', true],
    ['a mark without a valid colour', '{"accent":"red","accentChosen":true}', false],
  ])('accent chosen? %s', (_, stored, chosen) => {
    expect(loadUiPrefs(withStored({ 'mb.ui': stored })).accentChosen).toBe(chosen);
  });

  it('a storage that throws gives the defaults and ignores writes', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('full');
      },
      removeItem: () => undefined,
    };
    expect(loadUiPrefs(broken)).toEqual(DEFAULT_UI_PREFS);
    expect(() => saveUiPrefs(DEFAULT_UI_PREFS, broken)).not.toThrow();
  });
});

function target(insideHost: boolean, setAlwaysOnTop: (v: boolean) => Promise<void>): LookTarget {
  const root = document.createElement('html');
  const body = document.createElement('body');
  return { root, body, insideHost: () => insideHost, setAlwaysOnTop };
}

describe('applyUiPrefs', () => {
  it('puts the accent on both colour variables and the text size on the body', () => {
    const t = target(false, async () => undefined);
    applyUiPrefs({ accent: '#ff7a90', accentChosen: true, fontSize: 19, alwaysOnTop: false }, t);
    expect(t.root.style.getPropertyValue('--mb-mint')).toBe('#ff7a90');
    expect(t.root.style.getPropertyValue('--velmo-accent')).toBe('#ff7a90');
    expect(t.body.style.fontSize).toBe('19px');
  });

  it('an accent never chosen is taken off the page, so the theme shows its own', () => {
    const t = target(false, async () => undefined);
    applyUiPrefs({ ...DEFAULT_UI_PREFS, accent: '#ff7a90', accentChosen: true }, t);
    applyUiPrefs({ ...DEFAULT_UI_PREFS, accent: '#ff7a90', accentChosen: false }, t);
    expect(t.root.style.getPropertyValue('--mb-mint')).toBe('');
    expect(t.root.style.getPropertyValue('--velmo-accent')).toBe('');
  });
});

describe('shownAccent and themeAccent', () => {
  it.each([
    ['chosen: the choice, whatever the theme', { accent: '#ff7a90', accentChosen: true }, '#a3be8c', '#ff7a90'],
    ['never chosen: the theme\'s own', { accent: '#7be0ad', accentChosen: false }, '#a3be8c', '#a3be8c'],
  ])('%s', (_, prefs, theme, shown) => {
    expect(shownAccent(prefs, theme)).toBe(shown);
  });

  it('reads the theme colour from the page, and the default when the page has none', () => {
    const root = document.createElement('div');
    document.body.append(root);
    expect(themeAccent(root)).toBe(DEFAULT_UI_PREFS.accent);
    root.style.setProperty('--velmo-colors-mint', ' #A3BE8C');
    expect(themeAccent(root)).toBe('#a3be8c');
    root.remove();
  });

  it('asks the host for always-on-top only inside the host', () => {
    const asked: boolean[] = [];
    applyUiPrefs({ ...DEFAULT_UI_PREFS, alwaysOnTop: true }, target(false, async (v) => void asked.push(v)));
    applyUiPrefs({ ...DEFAULT_UI_PREFS, alwaysOnTop: true }, target(true, async (v) => void asked.push(v)));
    expect(asked).toEqual([true]);
  });

  it.each([
    ['rejects', () => Promise.reject(new Error('no permission'))],
    [
      'throws',
      () => {
        throw new Error('no window');
      },
    ],
  ])('a window request that %s is ignored', async (_, request) => {
    const t = target(true, request as () => Promise<void>);
    expect(() => applyUiPrefs(DEFAULT_UI_PREFS, t)).not.toThrow();
    await new Promise((r) => setTimeout(r, 0)); // no unhandled rejection
    expect(t.body.style.fontSize).toBe('16px');
  });
});

describe('start-up look', () => {
  it.each([
    ['a known theme is applied', 'mint-dark', 'mint-dark'],
    ['an unknown theme leaves dark', 'solarized', 'dark'],
    ['markup in the theme leaves dark', '"><img src=x>', 'dark'],
  ])('%s', (_, stored, shown) => {
    const t = target(false, async () => undefined);
    t.root.setAttribute('data-theme', 'dark');
    applyStoredLook(withStored({ 'mb.theme': stored, 'mb.ui': '{"fontSize":18}' }), t);
    expect(t.root.getAttribute('data-theme')).toBe(shown);
    expect(t.body.style.fontSize).toBe('18px');
  });

  it('theme labels replace dashes and capitalise the first letter', () => {
    expect(['dark', 'liquid-glass-dark', 'mint-dark'].map(themeLabel)).toEqual(['Dark', 'Liquid glass dark', 'Mint dark']);
    expect(storedTheme(withStored({ 'mb.theme': 'nord' }))).toBe('nord');
  });

  it('calls setStyle with the stored style 400 ms after start', () => {
    const clock = new FakeClock();
    const calls: unknown[][] = [];
    scheduleStoredStyle(clock, withStored({ 'mb.style': 'orchard' }), (...args) => calls.push(args));
    clock.advance(STYLE_DELAY_MS - 1);
    expect(calls).toEqual([]);
    clock.advance(1);
    expect(calls).toEqual([['setStyle', 'orchard']]);
  });

  it.each([
    ['the shell went away first', 'orchard', true],
    ['no style is stored', null, false],
    ['an unknown style is stored', 'brutal', false],
  ])('makes no style call when %s', (_, stored, cancel) => {
    const clock = new FakeClock();
    const calls: unknown[][] = [];
    const stop = scheduleStoredStyle(clock, stored ? withStored({ 'mb.style': stored }) : new MemoryStorage(), (...a) => calls.push(a));
    if (cancel) stop();
    clock.advance(5000);
    expect(calls).toEqual([]);
  });
});
