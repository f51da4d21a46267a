// The five built-in pictures as plain shape lists on a 64 × 64 area, painted
// in order. Kept free of React so the geometry can be checked directly.
import type { BuiltinSceneId } from './palette';

export interface SceneRect {
  kind: 'rect';
  x: number;
  y: number;
  w: number;
  h: number;
  fill: string;
  className?: string;
  /** Per-shape animation timing, overriding the class's own. */
  animation?: { delay: string; duration: string };
}

export interface SceneText {
  kind: 'text';
  x: number;
  y: number;
  fontSize: number;
  fill: string;
  text: string;
  className?: string;
}

export interface SceneGroup {
  kind: 'group';
  className?: string;
  /** Children are clipped to this rectangle. */
  clip?: { x: number; y: number; w: number; h: number };
  children: SceneShape[];
}

export type SceneShape = SceneRect | SceneText | SceneGroup;

function rect(x: number, y: number, w: number, h: number, fill: string, className?: string): SceneRect {
  return className === undefined ? { kind: 'rect', x, y, w, h, fill } : { kind: 'rect', x, y, w, h, fill, className };
}

/** Progress as used by the pictures: NaN and values below 0 count as 0, above 1 as 1. */
export function clampProgress(progress: number): number {
  if (!(progress > 0)) return 0;
  return progress > 1 ? 1 : progress;
}

/** Nearest whole number with halves rounded up. */
function roundHalfUp(v: number): number {
  return Math.floor(v + 0.5);
}

const CUP_INK = '#2a2038';
const CREAM = '#f3e9d2';

export function coffeeScene(progress: number): SceneShape[] {
  const a = clampProgress(progress);
  const c = 24 + 22 * a;
  return [
    rect(0, 48, 64, 16, '#5a3f4f'),
    rect(12, 48, 40, 3, '#c9b79c'),
    rect(18, 20, 28, 28, CUP_INK),
    rect(20, 22, 24, 26, CREAM),
    rect(44, 26, 7, 3, CUP_INK),
    rect(49, 29, 3, 10, CUP_INK),
    rect(44, 38, 7, 3, CUP_INK),
    rect(46, 28, 3, 2, CREAM),
    rect(49, 30, 1, 8, CREAM),
    rect(22, 24, 20, 22, '#e5d9bd'),
    rect(22, c, 20, 46 - c, '#7a4a2b'),
    rect(22, c, 20, 1, '#a0693f'),
    rect(26, 12, 2, 4, CREAM, 'steam'),
    rect(31, 8, 2, 5, CREAM, 'steam s2'),
    rect(36, 12, 2, 4, CREAM, 'steam s3'),
  ];
}

export function plantScene(progress: number): SceneShape[] {
  const a = clampProgress(progress);
  const t = roundHalfUp(4 + 26 * a);
  // Tenths as integer products keep x.5 values exact before rounding.
  const leafY = (tenths: number) => 40 - roundHalfUp((tenths * t) / 10);
  const shapes: SceneShape[] = [
    rect(0, 52, 64, 12, '#5a3f4f'),
    rect(22, 40, 20, 4, '#e08a5a'),
    rect(24, 44, 16, 10, '#c8693c'),
    rect(24, 40, 16, 2, '#6b4a3a'),
    rect(31, 40 - t, 2, t, '#7be0ad'),
  ];
  if (a > 0.2) shapes.push(rect(25, leafY(5), 6, 3, '#58c78f'));
  if (a > 0.45) shapes.push(rect(33, leafY(7), 7, 3, '#58c78f'));
  if (a > 0.7) shapes.push(rect(27, leafY(9), 5, 3, '#7be0ad'));
  if (a > 0.95) shapes.push(rect(29, 40 - t - 4, 6, 4, '#ff7a90'), rect(31, 40 - t - 3, 2, 2, '#ffd166'));
  shapes.push(rect(14, 18, 2, 2, '#ffd166', 'steam'), rect(48, 24, 2, 2, '#ffd166', 'steam s2'));
  return shapes;
}

const DROP_XS = [14, 20, 26, 32, 38, 44, 49];
const NIGHT = '#1d2a4a';
const FRAME = '#3a2f55';

export function rainScene(): SceneShape[] {
  const drops = DROP_XS.map(
    (x, i): SceneRect => ({
      ...rect(x, 8, 1, 4, '#6cc6ff', 'drop'),
      animation: { delay: `${(0.23 * i).toFixed(2)}s`, duration: `${(0.9 + 0.25 * (i % 3)).toFixed(2)}s` },
    }),
  );
  return [
    rect(6, 6, 52, 44, FRAME),
    rect(11, 11, 42, 34, NIGHT),
    {
      kind: 'group',
      clip: { x: 11, y: 11, w: 42, h: 34 },
      children: [rect(40, 14, 6, 6, CREAM), rect(42, 14, 4, 6, NIGHT), ...drops],
    },
    rect(30, 11, 4, 34, FRAME),
    rect(11, 27, 42, 3, FRAME),
    rect(4, 50, 56, 4, '#6b4a3a'),
    rect(44, 44, 8, 6, CREAM),
    rect(46, 42, 4, 2, '#7a4a2b'),
  ];
}

export function fireScene(): SceneShape[] {
  return [
    rect(6, 10, 52, 48, '#4a4057'),
    rect(14, 20, 36, 38, '#15101f'),
    rect(6, 10, 52, 4, '#6a5d7a'),
    rect(18, 52, 28, 4, '#6b4a3a'),
    rect(22, 48, 20, 4, '#8a5a3a'),
    {
      kind: 'group',
      className: 'flame',
      children: [rect(22, 36, 20, 12, '#ff9f43'), rect(26, 30, 12, 16, '#ffd166'), rect(29, 24, 6, 8, '#ff5d73')],
    },
    {
      kind: 'group',
      className: 'flame f2',
      children: [rect(18, 42, 6, 6, '#ff5d73'), rect(40, 41, 6, 7, '#ff5d73'), rect(30, 40, 4, 8, '#fff7c2')],
    },
  ];
}

const CAT = '#f0a35e';

export function catScene(): SceneShape[] {
  return [
    rect(0, 0, 64, 64, NIGHT),
    rect(44, 8, 8, 8, CREAM),
    rect(46, 8, 6, 8, NIGHT),
    rect(10, 12, 1, 1, CREAM),
    rect(24, 6, 1, 1, CREAM),
    rect(34, 16, 1, 1, CREAM),
    rect(0, 48, 64, 16, '#5a3f4f'),
    rect(8, 46, 48, 3, '#7a5a6a'),
    rect(14, 36, 34, 12, CAT),
    rect(12, 34, 12, 10, CAT),
    rect(12, 31, 3, 3, CAT),
    rect(21, 31, 3, 3, CAT),
    rect(14, 38, 3, 1, CUP_INK),
    rect(20, 38, 3, 1, CUP_INK),
    rect(17, 40, 2, 1, '#ff7a90'),
    rect(46, 40, 8, 4, CAT),
    rect(52, 36, 3, 6, CAT),
    rect(24, 36, 2, 12, '#d98840'),
    rect(32, 36, 2, 12, '#d98840'),
    { kind: 'text', x: 26, y: 26, fontSize: 5, fill: CREAM, text: 'z', className: 'steam' },
    { kind: 'text', x: 31, y: 21, fontSize: 6, fill: CREAM, text: 'Z', className: 'steam s2' },
  ];
}

/** The picture of a built-in id; any other id draws the sleeping cat. */
export function builtinSceneShapes(id: string, progress: number): SceneShape[] {
  switch (id as BuiltinSceneId) {
    case 'coffee':
      return coffeeScene(progress);
    case 'plant':
      return plantScene(progress);
    case 'rain':
      return rainScene();
    case 'fire':
      return fireScene();
    default:
      return catScene();
  }
}
