// The drawing tools, their keys, and the canvas cell size per grid size.
export type ToolId = 'pencil' | 'eraser' | 'fill' | 'picker';

export interface Tool {
  id: ToolId;
  label: string;
  icon: string;
  key: string;
}

export const TOOLS: readonly Tool[] = [
  { id: 'pencil', label: 'Pencil', icon: 'pencil', key: 'B' },
  { id: 'eraser', label: 'Eraser', icon: 'eraser', key: 'E' },
  { id: 'fill', label: 'Fill', icon: 'bucket', key: 'G' },
  { id: 'picker', label: 'Pick', icon: 'picker', key: 'I' },
];

export const toolTitle = (t: Tool) => `${t.label} (${t.key})`;

/** The tool a plain letter key chooses, in either case. */
export function toolForKey(key: string): ToolId | undefined {
  return TOOLS.find((t) => t.key === key.toUpperCase())?.id;
}

export const CELL_SIZE: Readonly<Record<number, number>> = { 16: 28, 32: 14, 48: 10 };

export const DEFAULT_COLOUR = 4;
export const DEFAULT_PREVIEW_PROGRESS = 0.6;
