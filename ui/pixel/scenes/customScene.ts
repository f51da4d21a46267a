// The custom-scene record and the pure operations on it.

export interface CustomScene {
  id: string;
  name: string;
  /** Grid edge: 16, 32 or 48. */
  size: number;
  /** size × size characters, rows from the top-left: "." or a palette digit 0-9a-f. */
  pixels: string;
  /** "#rrggbb", either case. */
  bg: string;
  reveal: boolean;
  createdAt: number;
}

export const SCENE_SIZES = [16, 32, 48] as const;
export const MAX_CUSTOM_SCENES = 24;
export const MAX_SCENE_NAME = 24;
export const DEFAULT_SCENE_BG = '#120e1f';

const PIXEL_TEXT = /^[.0-9a-f]*$/;
const BG_COLOUR = /^#[0-9a-fA-F]{6}$/;

/** Whether a value read from storage or a share code can be drawn as a custom scene. */
export function isValidCustomScene(value: unknown): value is CustomScene {
  if (typeof value !== 'object' || value === null) return false;
  const r = value as Record<string, unknown>;
  if (typeof r.id !== 'string' || typeof r.name !== 'string') return false;
  if (typeof r.size !== 'number' || !(SCENE_SIZES as readonly number[]).includes(r.size)) return false;
  if (typeof r.pixels !== 'string' || r.pixels.length !== r.size * r.size || !PIXEL_TEXT.test(r.pixels)) return false;
  return typeof r.bg === 'string' && BG_COLOUR.test(r.bg);
}

export function blankPixels(size: number): string {
  return '.'.repeat(size * size);
}

/** Nearest-neighbour rescale of a square pixel text from one grid size to another. */
export function resamplePixels(pixels: string, fromSize: number, toSize: number): string {
  if (fromSize === toSize) return pixels;
  const out: string[] = [];
  for (let y = 0; y < toSize; y++) {
    const sy = Math.min(fromSize - 1, Math.floor((y * fromSize) / toSize));
    for (let x = 0; x < toSize; x++) {
      const sx = Math.min(fromSize - 1, Math.floor((x * fromSize) / toSize));
      out.push(pixels.charAt(sy * fromSize + sx) || '.');
    }
  }
  return out.join('');
}

/** Six random base-36 digits and the last three of the current time. */
export function newSceneId(): string {
  return Math.random().toString(36).slice(2, 8) + Date.now().toString(36).slice(-3);
}

/** One horizontal run of equal pixels, one unit high. */
export interface PixelRun {
  x: number;
  y: number;
  w: number;
  digit: string;
}

/** Merges each row's consecutive equal digits into runs, skipping transparent pixels. */
export function pixelRuns(pixels: string, size: number): PixelRun[] {
  const runs: PixelRun[] = [];
  for (let y = 0; y < size; y++) {
    const row = y * size;
    let x = 0;
    while (x < size) {
      const digit = pixels.charAt(row + x);
      if (digit === '.' || digit === '') {
        x++;
        continue;
      }
      let end = x + 1;
      while (end < size && pixels.charAt(row + end) === digit) end++;
      runs.push({ x, y, w: end - x, digit });
      x = end;
    }
  }
  return runs;
}

const runCache = new WeakMap<CustomScene, { pixels: string; size: number; runs: PixelRun[] }>();

/** Runs of a record, computed once per record object. */
export function sceneRuns(scene: CustomScene): PixelRun[] {
  const cached = runCache.get(scene);
  if (cached && cached.pixels === scene.pixels && cached.size === scene.size) return cached.runs;
  const runs = pixelRuns(scene.pixels, scene.size);
  runCache.set(scene, { pixels: scene.pixels, size: scene.size, runs });
  return runs;
}
