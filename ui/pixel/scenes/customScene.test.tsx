import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { blankPixels, isValidCustomScene, newSceneId, pixelRuns, resamplePixels, sceneRuns, type CustomScene } from './customScene';
import { CustomSceneView, revealRows } from './CustomSceneView';

/** A size × size picture where every pixel's digit depends on its row and column. */
function pattern(size: number): string {
  let out = '';
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) out += ((x * 3 + y * 5) % 16).toString(16);
  return out;
}

function scene(over: Partial<CustomScene> = {}): CustomScene {
  return { id: 'abc123xyz', name: 'Test', size: 16, pixels: blankPixels(16), bg: '#120e1f', reveal: false, createdAt: 1, ...over };
}

describe('isValidCustomScene', () => {
  it.each([
    ['a good record', scene(), true],
    ['upper-case bg', scene({ bg: '#A0b0C0' }), true],
    ['size 32', scene({ size: 32, pixels: blankPixels(32) }), true],
    ['null', null, false],
    ['size as text', { ...scene(), size: '16' }, false],
    ['size 24', scene({ size: 24, pixels: blankPixels(24) }), false],
    ['pixels too short', scene({ pixels: blankPixels(16).slice(1) }), false],
    ['upper-case digit', scene({ pixels: 'A' + blankPixels(16).slice(1) }), false],
    ['other character', scene({ pixels: 'g' + blankPixels(16).slice(1) }), false],
    ['short bg', scene({ bg: '#fff' }), false],
    ['bg with alpha', scene({ bg: '#ffffff00' }), false],
    ['name missing', { ...scene(), name: undefined }, false],
    ['id a number', { ...scene(), id: 7 }, false],
  ])('%s', (_, value, ok) => {
    expect(isValidCustomScene(value)).toBe(ok);
  });
});

describe('resamplePixels', () => {
  it('returns the text unchanged for equal sizes', () => {
    expect(resamplePixels('x', 16, 16)).toBe('x');
  });

  it('keeps every second row and column from the first when halving 32 to 16', () => {
    const src = pattern(32);
    const out = resamplePixels(src, 32, 16);
    expect(out).toHaveLength(256);
    for (let y = 0; y < 16; y++) for (let x = 0; x < 16; x++) expect(out[y * 16 + x]).toBe(src[2 * y * 32 + 2 * x]);
  });

  it('repeats each pixel three times both ways when growing 16 to 48', () => {
    const src = pattern(16);
    const out = resamplePixels(src, 16, 48);
    expect(out).toHaveLength(2304);
    for (let y = 0; y < 48; y++)
      for (let x = 0; x < 48; x++) expect(out[y * 48 + x]).toBe(src[Math.floor(y / 3) * 16 + Math.floor(x / 3)]);
  });

  it('maps 48 to 32 with the clamp-free nearest rule', () => {
    const src = pattern(48);
    const out = resamplePixels(src, 48, 32);
    expect(out[31 * 32 + 31]).toBe(src[46 * 48 + 46]);
  });
});

it('makes ids of six random and three time digits', () => {
  const ids = new Set(Array.from({ length: 50 }, newSceneId));
  for (const id of ids) expect(id).toMatch(/^[0-9a-z]{1,6}[0-9a-z]{3}$/);
  expect(ids.size).toBeGreaterThan(45);
});

describe('pixel runs', () => {
  it('merges equal neighbours in a row and skips transparent pixels', () => {
    const pixels = '11.2' + '....' + '3333' + 'a.aa';
    expect(pixelRuns(pixels, 4)).toEqual([
      { x: 0, y: 0, w: 2, digit: '1' },
      { x: 3, y: 0, w: 1, digit: '2' },
      { x: 0, y: 2, w: 4, digit: '3' },
      { x: 0, y: 3, w: 1, digit: 'a' },
      { x: 2, y: 3, w: 2, digit: 'a' },
    ]);
  });

  it('never merges across rows', () => {
    expect(pixelRuns('1111', 2)).toHaveLength(2);
  });

  it('is computed once per record', () => {
    const s = scene({ pixels: pattern(16) });
    expect(sceneRuns(s)).toBe(sceneRuns(s));
    expect(sceneRuns({ ...s })).not.toBe(sceneRuns(s));
  });
});

describe('CustomSceneView', () => {
  const full = '5'.repeat(256);

  it('draws background then the runs on its own grid, labelled by name', () => {
    const svg = renderToStaticMarkup(<CustomSceneView scene={scene({ name: 'Dusk', pixels: pattern(16) })} />);
    expect(svg).toMatch(/^<svg class="scene paused" viewBox="0 0 16 16" shape-rendering="crispEdges" role="img" aria-label="Dusk">/);
    expect(svg).toContain('<rect x="0" y="0" width="16" height="16" fill="#120e1f"></rect>');
    expect(svg.match(/<rect /g)).toHaveLength(1 + 256);
    expect(svg).not.toContain('clipPath');
  });

  it.each([
    // progress, rows fully shown
    [0, 0],
    [0.01, 1],
    [0.5, 8],
    [1, 16],
    [2, 16],
  ])('reveals at %f the bottom %i rows over a faint ghost', (progress, rows) => {
    expect(revealRows(progress, 16)).toBe(rows);
    const svg = renderToStaticMarkup(<CustomSceneView scene={scene({ pixels: full, reveal: true })} progress={progress} />);
    expect(svg).toContain(`<rect x="0" y="${16 - rows}" width="16" height="${rows}"></rect>`);
    expect(svg).toContain('<g opacity="0.14">');
    // the ghost and the clipped copy both hold all 16 row runs
    expect(svg.match(/fill="#a7f070"/g)).toHaveLength(32);
  });

  it('uses a distinct clip per view', () => {
    const s = scene({ pixels: full, reveal: true });
    const svg = renderToStaticMarkup(
      <>
        <CustomSceneView scene={s} progress={0.5} />
        <CustomSceneView scene={s} progress={0.5} />
      </>,
    );
    const ids = [...svg.matchAll(/<clipPath id="([^"]+)"/g)].map((m) => m[1]);
    expect(new Set(ids).size).toBe(2);
  });
});
