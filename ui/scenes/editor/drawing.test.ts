import { describe, expect, it } from 'vitest';
import { blankPixels } from '../../pixel/scenes/customScene';
import {
  blankDrawing,
  cellAt,
  drawingFromPixels,
  drawingToPixels,
  drawLine,
  floodFill,
  linePoints,
  resampleDrawing,
  setPixel,
} from './drawing';

/** Draws a picture from rows of characters ("." transparent, hex digits). */
const picture = (...rows: string[]) => drawingFromPixels(rows.join(''), rows.length);
const rows = (text: string, size: number) => Array.from({ length: size }, (_, y) => text.slice(y * size, (y + 1) * size));

describe('linePoints', () => {
  it.each([
    ['a single point', [2, 2, 2, 2], [[2, 2]]],
    ['right', [0, 0, 3, 0], [[0, 0], [1, 0], [2, 0], [3, 0]]],
    ['left', [3, 1, 0, 1], [[3, 1], [2, 1], [1, 1], [0, 1]]],
    ['up', [1, 3, 1, 0], [[1, 3], [1, 2], [1, 1], [1, 0]]],
    ['diagonal down-left', [3, 0, 0, 3], [[3, 0], [2, 1], [1, 2], [0, 3]]],
    ['shallow', [0, 0, 6, 2], [[0, 0], [1, 0], [2, 1], [3, 1], [4, 1], [5, 2], [6, 2]]],
    ['steep upwards', [0, 6, 2, 0], [[0, 6], [0, 5], [1, 4], [1, 3], [1, 2], [2, 1], [2, 0]]],
  ])('%s', (_, [x0, y0, x1, y1], expected) => {
    expect(linePoints(x0!, y0!, x1!, y1!)).toEqual(expected);
  });

  it('covers every column or row once and ends on the target in all directions', () => {
    for (let dx = -7; dx <= 7; dx++) {
      for (let dy = -7; dy <= 7; dy++) {
        const points = linePoints(10, 10, 10 + dx, 10 + dy);
        expect(points[0]).toEqual([10, 10]);
        expect(points.at(-1)).toEqual([10 + dx, 10 + dy]);
        expect(points).toHaveLength(Math.max(Math.abs(dx), Math.abs(dy)) + 1);
        for (let i = 1; i < points.length; i++) {
          expect(Math.abs(points[i]![0] - points[i - 1]![0])).toBeLessThanOrEqual(1);
          expect(Math.abs(points[i]![1] - points[i - 1]![1])).toBeLessThanOrEqual(1);
        }
      }
    }
  });
});

describe('setPixel with mirror', () => {
  it.each([
    [3, [3, 12]],
    [7, [7, 8]],
    [0, [0, 15]],
  ])('column %i in a 16 grid sets columns %j', (x, columns) => {
    const d = blankDrawing(16);
    setPixel(d, x, 5, 2, true);
    const row = rows(drawingToPixels(d), 16)[5]!;
    expect([...row].flatMap((c, i) => (c === '2' ? [i] : []))).toEqual(columns);
    expect(drawingToPixels(d).replace(/\./g, '')).toHaveLength(columns.length);
  });

  it('ignores points off the grid', () => {
    const d = blankDrawing(16);
    for (const [x, y] of [[-1, 0], [16, 0], [0, 16], [0, -1], [1.5, 1]]) setPixel(d, x!, y!, 3, true);
    expect(drawingToPixels(d)).toBe(blankPixels(16));
  });

  it('draws a mirrored line as two lines', () => {
    const d = blankDrawing(8);
    drawLine(d, [0, 0], [2, 2], 1, true);
    expect(rows(drawingToPixels(d), 8).slice(0, 3)).toEqual(['1......1', '.1....1.', '..1..1..']);
  });
});

describe('floodFill', () => {
  it('fills the connected transparent region and stops at walls and diagonals', () => {
    const d = picture(
      '..1.', //
      '..1.',
      '11..',
      '...2',
    );
    floodFill(d, 0, 0, 5);
    expect(rows(drawingToPixels(d), 4)).toEqual(['551.', '551.', '11..', '...2']);
  });

  it('recolours a coloured region including pixels reached around corners', () => {
    const d = picture('333', '.3.', '333');
    floodFill(d, 1, 0, 4);
    expect(drawingToPixels(d)).toBe('444.4.444');
  });

  it('changes nothing when the region already has the colour', () => {
    const d = picture('1.', '..');
    floodFill(d, 1, 1, -1);
    floodFill(d, 0, 0, 1);
    expect(drawingToPixels(d)).toBe('1...');
  });

  it('fills a whole empty 48 grid', () => {
    const d = blankDrawing(48);
    floodFill(d, 47, 47, 0xf);
    expect(drawingToPixels(d)).toBe('f'.repeat(48 * 48));
  });
});

describe('resampleDrawing', () => {
  it('keeps every second row and column when going from 32 to 16', () => {
    const text = Array.from({ length: 32 * 32 }, (_, i) => ((Math.floor(i / 32) * 3 + (i % 32)) % 16).toString(16)).join('');
    const small = drawingToPixels(resampleDrawing(drawingFromPixels(text, 32), 16));
    for (let y = 0; y < 16; y++) for (let x = 0; x < 16; x++) expect(small[y * 16 + x]).toBe(text[y * 2 * 32 + x * 2]);
  });

  it('triples each pixel when going from 16 to 48', () => {
    const text = Array.from({ length: 256 }, (_, i) => (i % 17 === 0 ? '.' : (i % 16).toString(16))).join('');
    const big = drawingToPixels(resampleDrawing(drawingFromPixels(text, 16), 48));
    for (let y = 0; y < 48; y++) for (let x = 0; x < 48; x++) expect(big[y * 48 + x]).toBe(text[Math.floor(y / 3) * 16 + Math.floor(x / 3)]);
  });
});

describe('cellAt', () => {
  it.each([
    [0, 0, [0, 0]],
    [447.9, 447.9, [15, 15]],
    [448, 10, null],
    [-0.1, 10, null],
    [100, 200, [3, 7]],
  ])('(%d, %d) on a 448 px 16 grid', (x, y, cell) => {
    expect(cellAt(x, y, 448, 448, 16)).toEqual(cell);
  });

  it('uses the shown width, not the canvas resolution', () => {
    expect(cellAt(150, 150, 300, 300, 32)).toEqual([16, 16]);
  });
});
