import type { IconName } from './iconGrids';
import { iconPath } from './iconPaths';

export interface PixelIconProps {
  /** An icon of the set; any other name draws an empty square. */
  name: IconName | (string & {});
  size?: number;
  className?: string;
  /** Accessible label; without it the icon is hidden from assistive technology. */
  title?: string;
}

/** A 10 × 10 pixel icon in the current text colour, with hard edges at any size. */
export function PixelIcon({ name, size = 18, className, title }: PixelIconProps) {
  const d = iconPath(name);
  const a11y = title === undefined ? { 'aria-hidden': true } : { role: 'img', 'aria-label': title };
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 10 10"
      fill="currentColor"
      shapeRendering="crispEdges"
      className={className ? `mb-icon ${className}` : 'mb-icon'}
      {...a11y}
    >
      {d !== undefined && <path d={d} />}
    </svg>
  );
}
