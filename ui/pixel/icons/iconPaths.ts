// Icon paths, derived once at module load from the grids.
import { gridRows, ICON_GRIDS, ICON_NAMES, type IconName } from './iconGrids';

/** One SVG path of one-pixel-high runs: "M x y h w v1 h-w z", rows top to bottom, left to right. */
export function gridToPath(grid: string): string {
  let d = '';
  gridRows(grid).forEach((row, y) => {
    let x = 0;
    while (x < row.length) {
      if (row[x] !== '#') {
        x++;
        continue;
      }
      let end = x + 1;
      while (end < row.length && row[end] === '#') end++;
      const w = end - x;
      d += `M${x} ${y}h${w}v1h-${w}z`;
      x = end;
    }
  });
  return d;
}

export const ICON_PATHS: Readonly<Record<IconName, string>> = Object.fromEntries(
  ICON_NAMES.map((name) => [name, gridToPath(ICON_GRIDS[name])]),
) as Record<IconName, string>;

export function iconPath(name: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(ICON_PATHS, name) ? ICON_PATHS[name as IconName] : undefined;
}
