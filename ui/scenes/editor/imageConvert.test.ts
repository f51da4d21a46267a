import { describe, expect, it } from 'vitest';
import { ScenePalette } from '../../pixel/scenes/palette';
import { blankDrawing, drawingToPixels } from './drawing';
import { letterbox, nearestPaletteIndex, paletteDistance, rgbaIntoDrawing } from './imageConvert';

const rgb = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];

describe('palette distance', () => {
  it('weights red 2, green 4 and blue 3', () => {
    expect(paletteDistance(10, 0, 0, 0, 0, 0)).toBe(200);
    expect(paletteDistance(0, 10, 0, 0, 0, 0)).toBe(400);
    expect(paletteDistance(0, 0, 10, 0, 0, 0)).toBe(300);
    expect(paletteDistance(1, 2, 3, 4, 6, 8)).toBe(2 * 9 + 4 * 16 + 3 * 25);
  });

  it('maps every palette colour to itself', () => {
    ScenePalette.forEach((hex, i) => expect(nearestPaletteIndex(...rgb(hex))).toBe(i));
  });

  it('follows the weights where a plain distance would disagree', () => {
    // Pure blue #0000c8 is nearer #3b5dc9 (9) by plain distance, but its large
    // green gap to 9 makes the weighted distance choose #29366f (8).
    const plain = (c: number[], hex: string) => rgb(hex).reduce((s, v, i) => s + (v - c[i]!) ** 2, 0);
    expect(plain([0, 0, 200], ScenePalette[9]!)).toBeLessThan(plain([0, 0, 200], ScenePalette[8]!));
    expect(nearestPaletteIndex(0, 0, 200)).toBe(8);
  });

  it('lets the lower index win a tie', () => {
    // #0f42a5 is exactly as far from #29366f (8) as from #3b5dc9 (9), and nearer than any other.
    const c = [15, 66, 165] as const;
    expect(paletteDistance(...c, ...rgb(ScenePalette[8]!))).toBe(paletteDistance(...c, ...rgb(ScenePalette[9]!)));
    expect(nearestPaletteIndex(...c)).toBe(8);
  });
});

describe('letterbox', () => {
  it.each([
    ['a wide image', 32, 200, 100, { x: 0, y: 8, width: 32, height: 16 }],
    ['a tall image', 16, 10, 40, { x: 6, y: 0, width: 4, height: 16 }],
    ['one pixel', 48, 1, 1, { x: 0, y: 0, width: 48, height: 48 }],
    ['a thin line', 16, 20000, 3, { x: 0, y: 7, width: 16, height: 1 }],
  ])('%s', (_, grid, w, h, placement) => {
    expect(letterbox(grid, w, h)).toEqual(placement);
  });
});

describe('rgbaIntoDrawing', () => {
  it('turns alpha below 128 transparent and the rest into the nearest colour', () => {
    const d = blankDrawing(2);
    const rgba = new Uint8ClampedArray([
      ...rgb(ScenePalette[4]!), 255,
      255, 255, 255, 127,
      255, 255, 255, 128,
      0x3b, 0x5d, 0xc9, 200,
    ]);
    rgbaIntoDrawing(rgba, d);
    expect(drawingToPixels(d)).toBe('4.c9');
  });
});
