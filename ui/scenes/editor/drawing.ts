// The editor's picture: one signed byte per pixel, row by row from the top-left,
// −1 for transparent and 0–15 for a palette index.
import { resamplePixels } from '../../pixel/scenes/customScene';

export const TRANSPARENT = -1;

export interface Drawing {
  size: number;
  cells: Int8Array;
}

export function blankDrawing(size: number): Drawing {
  return { size, cells: new Int8Array(size * size).fill(TRANSPARENT) };
}

/** Reads the stored pixel text ("." or one lower-case hex digit per pixel). */
export function drawingFromPixels(pixels: string, size: number): Drawing {
  const d = blankDrawing(size);
  for (let i = 0; i < d.cells.length; i++) {
    const ch = pixels.charAt(i);
    const v = ch === '.' || ch === '' ? TRANSPARENT : parseInt(ch, 16);
    d.cells[i] = Number.isNaN(v) ? TRANSPARENT : v;
  }
  return d;
}

export function drawingToPixels(d: Drawing): string {
  let out = '';
  for (const v of d.cells) out += v < 0 ? '.' : v.toString(16);
  return out;
}

export function hasAnyPixel(d: Drawing): boolean {
  return d.cells.some((v) => v !== TRANSPARENT);
}

export function pixelAt(d: Drawing, x: number, y: number): number | undefined {
  if (!onGrid(d, x, y)) return undefined;
  return d.cells[y * d.size + x];
}

function onGrid(d: Drawing, x: number, y: number): boolean {
  return Number.isInteger(x) && Number.isInteger(y) && x >= 0 && y >= 0 && x < d.size && y < d.size;
}

/** Sets one pixel when it lies on the grid, and its mirror image across the vertical middle when asked. */
export function setPixel(d: Drawing, x: number, y: number, value: number, mirror: boolean): void {
  if (!onGrid(d, x, y)) return;
  d.cells[y * d.size + x] = value;
  if (mirror) d.cells[y * d.size + (d.size - 1 - x)] = value;
}

/** Every point of the integer line from (x0, y0) to (x1, y1), both ends included, in any direction. */
export function linePoints(x0: number, y0: number, x1: number, y1: number): [number, number][] {
  const points: [number, number][] = [];
  const dx = Math.abs(x1 - x0);
  const dy = -Math.abs(y1 - y0);
  const sx = x0 < x1 ? 1 : -1;
  const sy = y0 < y1 ? 1 : -1;
  let err = dx + dy;
  let x = x0;
  let y = y0;
  for (;;) {
    points.push([x, y]);
    if (x === x1 && y === y1) return points;
    const e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

export function drawLine(d: Drawing, from: [number, number], to: [number, number], value: number, mirror: boolean): void {
  for (const [x, y] of linePoints(from[0], from[1], to[0], to[1])) setPixel(d, x, y, value, mirror);
}

/**
 * Gives the four-connected region of pixels equal to the start pixel the new
 * value. Iterative with an explicit stack, so a 48 grid never nests calls.
 */
export function floodFill(d: Drawing, x: number, y: number, value: number): void {
  const start = pixelAt(d, x, y);
  if (start === undefined || start === value) return;
  const { size, cells } = d;
  const stack = [y * size + x];
  cells[y * size + x] = value;
  while (stack.length > 0) {
    const i = stack.pop()!;
    const cx = i % size;
    const visit = (j: number) => {
      if (cells[j] === start) {
        cells[j] = value;
        stack.push(j);
      }
    };
    if (cx > 0) visit(i - 1);
    if (cx < size - 1) visit(i + 1);
    if (i >= size) visit(i - size);
    if (i < size * (size - 1)) visit(i + size);
  }
}

/** Nearest-neighbour rescale to another grid size. */
export function resampleDrawing(d: Drawing, toSize: number): Drawing {
  return drawingFromPixels(resamplePixels(drawingToPixels(d), d.size, toSize), toSize);
}

/** Grid cell under a point given relative to the canvas's shown box; null off the grid. */
export function cellAt(px: number, py: number, shownWidth: number, shownHeight: number, size: number): [number, number] | null {
  if (!(shownWidth > 0) || !(shownHeight > 0)) return null;
  const x = Math.floor((px / shownWidth) * size);
  const y = Math.floor((py / shownHeight) * size);
  return x >= 0 && y >= 0 && x < size && y < size ? [x, y] : null;
}
