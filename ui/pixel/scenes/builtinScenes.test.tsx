import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { catScene, coffeeScene, plantScene, rainScene, type SceneRect, type SceneShape } from './builtinScenes';
import { PixelScene } from './PixelScene';

const rects = (shapes: SceneShape[]) => shapes.filter((s): s is SceneRect => s.kind === 'rect');
const byFill = (shapes: SceneShape[], fill: string) => rects(shapes).filter((r) => r.fill === fill);

describe('coffee empties with progress', () => {
  it.each([
    // progress, coffee y, coffee height
    [0, 24, 22],
    [0.5, 35, 11],
    [1, 46, 0],
    [-3, 24, 22],
    [7, 46, 0],
    [Number.NaN, 24, 22],
  ])('at %f', (progress, y, h) => {
    const shapes = coffeeScene(progress);
    expect(byFill(shapes, '#7a4a2b')).toEqual([{ kind: 'rect', x: 22, y, w: 20, h, fill: '#7a4a2b' }]);
    // the surface line is drawn even when the cup is empty
    expect(byFill(shapes, '#a0693f')).toEqual([{ kind: 'rect', x: 22, y, w: 20, h: 1, fill: '#a0693f' }]);
  });

  it('keeps the steam classes', () => {
    expect(rects(coffeeScene(0)).map((r) => r.className).filter(Boolean)).toEqual(['steam', 'steam s2', 'steam s3']);
  });
});

describe('sprout grows with progress', () => {
  const leafYs = (shapes: SceneShape[]) => rects(shapes).filter((r) => r.h === 3 && r.y < 40).map((r) => r.y);
  it.each([
    // progress, stem height, leaf ys, flower ys
    [0, 4, [], []],
    [0.2, 9, [], []],
    [0.5, 17, [31, 28], []],
    [1, 30, [25, 19, 13], [6, 7]],
  ])('at %f', (progress, stem, leaves, flower) => {
    const shapes = plantScene(progress);
    expect(byFill(shapes, '#7be0ad')[0]).toMatchObject({ x: 31, y: 40 - stem, w: 2, h: stem });
    expect(leafYs(shapes)).toEqual(leaves);
    expect([...byFill(shapes, '#ff7a90'), ...byFill(shapes, '#ffd166').filter((r) => !r.className)].map((r) => r.y)).toEqual(
      flower,
    );
  });
});

it('gives every rain drop its own delay and duration', () => {
  const drops = rects((rainScene()[2] as { children: SceneShape[] }).children).filter((r) => r.className === 'drop');
  expect(drops.map((d) => [d.x, d.animation?.delay, d.animation?.duration])).toEqual([
    [14, '0.00s', '0.90s'],
    [20, '0.23s', '1.15s'],
    [26, '0.46s', '1.40s'],
    [32, '0.69s', '0.90s'],
    [38, '0.92s', '1.15s'],
    [44, '1.15s', '1.40s'],
    [49, '1.38s', '0.90s'],
  ]);
});

describe('PixelScene', () => {
  const render = (id: string, progress = 0.5, running = false) =>
    renderToStaticMarkup(<PixelScene id={id} progress={progress} running={running} />);

  it('draws a paused, crisp, labelled 64 grid while stopped', () => {
    expect(render('rain')).toMatch(
      /^<svg class="scene paused" viewBox="0 0 64 64" shape-rendering="crispEdges" role="img" aria-label="rain">/,
    );
    expect(render('fire', 0, true)).toMatch(/^<svg class="scene" /);
  });

  it.each([
    ['custom:gone', 'coffee', coffeeScene(0.5)],
    ['cat', 'cat', catScene()],
    ['nope', 'nope', catScene()],
    ['', '', catScene()],
  ])('resolves %j to the %s label', (id, label, picture) => {
    const svg = render(id);
    expect(svg).toContain(`aria-label="${label}"`);
    expect(svg.match(/<rect /g)?.length).toBe(rects(picture).length);
  });

  it('gives each rain view its own clip id', () => {
    const svg = renderToStaticMarkup(
      <>
        <PixelScene id="rain" progress={0} running={false} />
        <PixelScene id="rain" progress={0} running={false} />
      </>,
    );
    const ids = [...svg.matchAll(/<clipPath id="([^"]+)"/g)].map((m) => m[1]);
    expect(ids).toHaveLength(2);
    expect(new Set(ids).size).toBe(2);
    for (const id of ids) expect(svg).toContain(`clip-path="url(#${id})"`);
  });

  it('draws the cat texts in monospace with the steam classes', () => {
    expect(render('cat')).toContain(
      '<text x="26" y="26" font-size="5" fill="#f3e9d2" font-family="monospace" class="steam">z</text>',
    );
  });
});
