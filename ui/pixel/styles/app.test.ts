import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const css = readFileSync(join(__dirname, 'app.css'), 'utf8');

// Classes the screens put on their markup and expect a look from (hook-only
// classes such as mb-add or mb-who are left out on purpose).
const STYLED = `mb-shell mb-side-wrap mb-aside mb-nav-group mb-brand mb-ic mb-icon mb-mini mb-mini-t mb-me mb-me-btn mb-me-name
mb-menu mb-main mb-page-head mb-title mb-h mb-panel mb-panel-head mb-grid mb-cols-2 mb-cols-3 mb-list mb-row mb-rank mb-cc mb-code
mb-bar mb-empty mb-error mb-info mb-toast mb-set-row mb-swatch mb-tabs mb-timer-grid mb-scene-wrap mb-scene-fs
mb-clock mb-phase mb-chips mb-controls mb-btn-big mb-quick mb-widgets mb-scene-btn mb-scene-add mb-sound-row
mb-sound-name mb-focus mb-focus-x mb-focus-scene mb-auth mb-auth-card mb-auth-hero mb-loading mb-desks mb-desk
mb-chat mb-chat-log mb-msg mb-bars mb-heat mb-ach-grid mb-ach mb-ach-ic mb-ach-ok mb-task mb-scene-grid
mb-scene-card mb-scene-thumb mb-scene-meta mb-scene-actions mb-editor mb-ed-main mb-ed-side mb-ed-bar
mb-ed-canvaswrap mb-ed-canvas mb-ed-palette mb-ed-color mb-ed-preview`.split(/\s+/);

describe('application stylesheet', () => {
  it('styles every mb- class the screens rely on', () => {
    const missing = STYLED.filter((c) => !new RegExp(`\\.${c}(?![\\w-])[^{]*\\{`).test(css));
    expect(missing).toEqual([]);
  });

  it('changes layout only at the agreed window widths', () => {
    const widths = [...css.matchAll(/@media \(max-width: (\d+)px\)/g)].map((m) => Number(m[1]));
    expect(widths).toEqual([1180, 1100, 960, 720, 420]);
  });

  it('takes every colour token from the kit, with a fallback for when the kit is missing', () => {
    for (const [token, kitVar] of [
      ['bg', 'bg'],
      ['panel', 'panel'],
      ['panel2', 'surface-border'],
      ['ink', 'colors-stone-100'],
      ['mute', 'colors-slate-400'],
      ['mint', 'colors-mint'],
      ['coral', 'colors-coral'],
      ['gold', 'colors-gold'],
      ['sky', 'colors-sky'],
    ]) {
      expect(css).toMatch(new RegExp(`--mb-${token}: var\\(--velmo-${kitVar}, #[0-9a-f]{6}\\);`));
    }
    expect(css).toContain('--velmo-accent: var(--mb-mint);');
  });
});
