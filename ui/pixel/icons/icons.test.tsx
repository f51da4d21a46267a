import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { gridRows, ICON_GRIDS, ICON_NAMES, type IconName } from './iconGrids';
import { ICON_PATHS } from './iconPaths';
import { PixelIcon } from './PixelIcon';

/** Paints a run path back onto a 10 × 10 grid, checking its exact syntax on the way. */
function paint(path: string): string[] {
  const rows = Array.from({ length: 10 }, () => Array<string>(10).fill('.'));
  const runs = path.match(/M\d+ \d+h\d+v1h-\d+z/g) ?? [];
  expect(runs.join('')).toBe(path);
  let last = -1;
  for (const run of runs) {
    const [x, y, w, back] = /^M(\d+) (\d+)h(\d+)v1h-(\d+)z$/.exec(run)!.slice(1).map(Number) as [number, number, number, number];
    expect(back).toBe(w);
    expect(y * 10 + x).toBeGreaterThan(last); // row by row, left to right
    last = y * 10 + x + w - 1;
    for (let i = 0; i < w; i++) rows[y]![x + i] = '#';
  }
  return rows.map((r) => r.join(''));
}

const grid = (name: IconName) => gridRows(ICON_GRIDS[name]);

describe('icon set', () => {
  it('holds the 36 icons in table order', () => {
    expect(ICON_NAMES).toHaveLength(36);
    expect(ICON_NAMES.slice(0, 3)).toEqual(['timer', 'rooms', 'trophy']);
    expect(ICON_NAMES.at(-1)).toBe('redo');
  });

  it.each(ICON_NAMES)('%s: the path paints exactly its grid with maximal runs', (name) => {
    const rows = grid(name);
    expect(rows).toHaveLength(10);
    for (const row of rows) expect(row).toMatch(/^[#.]{10}$/);
    expect(paint(ICON_PATHS[name])).toEqual(rows);
    // maximal runs: no two runs touch within a row
    expect(ICON_PATHS[name].match(/z/g)?.length ?? 0).toBe(ICON_GRIDS[name].match(/#+/g)?.length ?? 0);
  });

  it('writes runs in the documented form', () => {
    expect(ICON_PATHS.timer.startsWith('M3 0h4v1h-4zM2 1h1v1h-1zM7 1h1v1h-1z')).toBe(true);
  });

  it('has "close" symmetric both ways and "redo" mirroring "undo"', () => {
    const close = grid('close');
    expect(close.map((r) => [...r].reverse().join(''))).toEqual(close);
    expect([...close].reverse()).toEqual(close);
    expect(grid('undo').map((r) => [...r].reverse().join(''))).toEqual(grid('redo'));
  });

  it('has "share" as three linked dots, symmetric top to bottom', () => {
    const share = grid('share');
    expect([...share].reverse()).toEqual(share);
    expect(ICON_NAMES.indexOf('share')).toBe(ICON_NAMES.indexOf('download') + 1);
  });
});

describe('PixelIcon', () => {
  it('draws a decorative icon hidden from assistive technology', () => {
    expect(renderToStaticMarkup(<PixelIcon name="plus" />)).toBe(
      '<svg width="18" height="18" viewBox="0 0 10 10" fill="currentColor" shape-rendering="crispEdges" class="mb-icon" aria-hidden="true">' +
        `<path d="${ICON_PATHS.plus}"></path></svg>`,
    );
  });

  it('labels an icon with a title and appends extra classes', () => {
    const svg = renderToStaticMarkup(<PixelIcon name="power" size={16} className="danger big" title="Sign out" />);
    expect(svg).toMatch(/^<svg width="16" height="16" [^>]*class="mb-icon danger big" role="img" aria-label="Sign out">/);
    expect(svg).not.toContain('aria-hidden');
  });

  it('draws an unknown name as an empty square of the same size', () => {
    for (const name of ['nope', 'constructor', '__proto__']) {
      const svg = renderToStaticMarkup(<PixelIcon name={name} size={22} />);
      expect(svg).toMatch(/^<svg width="22" height="22" viewBox="0 0 10 10"[^>]*><\/svg>$/);
    }
  });
});
