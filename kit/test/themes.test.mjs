import { describe, expect, it } from 'vitest';
import { THEMES, THEME_NAMES, contrast, parseHex, surfacesOf, themeCss } from '../src/themes.mjs';

describe('themes', () => {
  // The settings screen offers these rows as they are (ui/shell/prefs.ts): a
  // name is a `data-theme` value and, with its dashes as spaces, a label.
  it('are named once each, in lower case with dashes, "dark" first', () => {
    expect(THEME_NAMES[0]).toBe('dark');
    expect(new Set(THEME_NAMES).size).toBe(THEME_NAMES.length);
    for (const name of THEME_NAMES) expect(name).toMatch(/^[a-z]+(-[a-z]+)*$/);
  });

  it.each(THEMES.map((t) => [t.name, t]))('%s keeps body text legible on every surface', (_, theme) => {
    const s = surfacesOf(theme);
    const ink = parseHex(theme.ink);
    const mute = parseHex(theme.mute);
    for (const surface of ['bg', 'panel', 'surface']) {
      expect(contrast(ink, s[surface]), `text on ${surface}`).toBeGreaterThanOrEqual(4.5);
    }
    for (const surface of ['bg', 'panel']) {
      expect(contrast(mute, s[surface]), `secondary text on ${surface}`).toBeGreaterThanOrEqual(4.5);
    }
    // Text drawn on the accent (primary buttons) is dark.
    expect(contrast(parseHex('#0c1512'), parseHex(theme.mint))).toBeGreaterThanOrEqual(4.5);
  });

  it('are each distinct', () => {
    const looks = new Set(THEMES.map((t) => `${t.bg}/${t.panel}/${t.mint}`));
    expect(looks.size).toBe(THEMES.length);
  });

  it('declare every variable the application reads, with "dark" as the default', () => {
    const css = themeCss();
    expect(css).toMatch(/:root, \[data-theme="dark"\] \{/);
    for (const name of THEME_NAMES.slice(1)) expect(css).toContain(`[data-theme="${name}"] {`);
    const vars = ['bg', 'panel', 'surface-border', 'colors-stone-100', 'colors-slate-400', 'colors-zinc-900', 'colors-mint', 'colors-sky', 'colors-coral', 'colors-gold', 'colors-lavender', 'colors-orange'];
    const blocks = css.split('}').filter((b) => b.trim());
    expect(blocks).toHaveLength(THEMES.length);
    for (const block of blocks) for (const v of vars) expect(block).toContain(`--velmo-${v}:`);
  });
});

describe('contrast', () => {
  it.each([
    ['#000000', '#ffffff', 21],
    ['#777777', '#ffffff', 4.48],
    ['#ffffff', '#ffffff', 1],
  ])('%s on %s is %d:1', (a, b, want) => {
    expect(contrast(parseHex(a), parseHex(b))).toBeCloseTo(want, 1);
  });

  it('lays translucent colours over what is below', () => {
    const s = surfacesOf({ bg: '#000000', panel: '#ffffff80', surface: '#00000000' });
    expect(s.panel.slice(0, 3)).toEqual([128, 128, 128]);
    expect(s.surface.slice(0, 3)).toEqual([128, 128, 128]);
  });

  it('refuses text that is not a hex colour', () => {
    expect(() => parseHex('mint')).toThrow(/not a hex colour/);
  });
});
