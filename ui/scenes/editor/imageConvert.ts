// Turning decoded image pixels into palette pixels.
import { ScenePalette } from '../../pixel/scenes/palette';
import { TRANSPARENT, type Drawing } from './drawing';

const PALETTE_RGB: readonly [number, number, number][] = ScenePalette.map((hex) => [
  parseInt(hex.slice(1, 3), 16),
  parseInt(hex.slice(3, 5), 16),
  parseInt(hex.slice(5, 7), 16),
]);

/** Weighted colour distance; green counts most, as the eye is most sensitive to it. */
export function paletteDistance(r1: number, g1: number, b1: number, r2: number, g2: number, b2: number): number {
  return 2 * (r1 - r2) ** 2 + 4 * (g1 - g2) ** 2 + 3 * (b1 - b2) ** 2;
}

/** The palette index closest to a colour; the lower index wins a tie. */
export function nearestPaletteIndex(r: number, g: number, b: number): number {
  let best = 0;
  let bestDistance = Infinity;
  PALETTE_RGB.forEach(([pr, pg, pb], i) => {
    const dist = paletteDistance(r, g, b, pr, pg, pb);
    if (dist < bestDistance) {
      bestDistance = dist;
      best = i;
    }
  });
  return best;
}

export interface Placement {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Where an image lands on a square grid: scaled to fit, at least one pixel each way, centred. */
export function letterbox(gridSize: number, imageWidth: number, imageHeight: number): Placement {
  const s = Math.min(gridSize / imageWidth, gridSize / imageHeight);
  const width = Math.max(1, Math.round(imageWidth * s));
  const height = Math.max(1, Math.round(imageHeight * s));
  return { x: Math.floor((gridSize - width) / 2), y: Math.floor((gridSize - height) / 2), width, height };
}

/** Writes RGBA pixels (size × size × 4 bytes) into the drawing: alpha below 128 is transparent. */
export function rgbaIntoDrawing(rgba: Uint8ClampedArray, d: Drawing): void {
  const cache = new Map<number, number>();
  for (let i = 0; i < d.cells.length; i++) {
    const o = i * 4;
    if (rgba[o + 3]! < 128) {
      d.cells[i] = TRANSPARENT;
      continue;
    }
    const key = (rgba[o]! << 16) | (rgba[o + 1]! << 8) | rgba[o + 2]!;
    let index = cache.get(key);
    if (index === undefined) {
      index = nearestPaletteIndex(rgba[o]!, rgba[o + 1]!, rgba[o + 2]!);
      cache.set(key, index);
    }
    d.cells[i] = index;
  }
}
