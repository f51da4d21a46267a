// Places on the boards of the social screens.

export const MEDALS = ['\u{1F947}', '\u{1F948}', '\u{1F949}'] as const;

/** The medal for places 1 to 3, else the place number. `index` counts from 0. */
export function placeLabel(index: number): string {
  return MEDALS[index] ?? String(index + 1);
}

/**
 * The place shown on a board row: a medal only for a row that has something
 * to show for it (`value` above 0); a row with no time or no streak keeps its
 * number, even among the first three.
 */
export function placeFor(index: number, value: number): string {
  return value > 0 ? placeLabel(index) : String(index + 1);
}

/** A copy of the list sorted by `value`, largest first; equal values keep their order. */
export function byValueDescending<T>(list: readonly T[], value: (item: T) => number): T[] {
  return list
    .map((item, i) => ({ item, i, v: value(item) }))
    .sort((a, b) => b.v - a.v || a.i - b.i)
    .map(({ item }) => item);
}
