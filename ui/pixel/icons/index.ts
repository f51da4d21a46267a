export { PixelIcon, type PixelIconProps } from './PixelIcon';
export { ICON_GRIDS, ICON_NAMES, type IconName } from './iconGrids';
export { ICON_PATHS, gridToPath } from './iconPaths';
