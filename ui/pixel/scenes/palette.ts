// The 16 colours of custom scenes; a pixel stores its index as one hex digit.
export const ScenePalette: readonly string[] = [
  '#1a1c2c', '#5d275d', '#b13e53', '#ef7d57',
  '#ffcd75', '#a7f070', '#38b764', '#257179',
  '#29366f', '#3b5dc9', '#41a6f6', '#73eff7',
  '#f4f4f4', '#94b0c2', '#566c86', '#333c57',
];

/** Palette colour of one pixel digit ("0"–"9", "a"–"f"); undefined for anything else. */
export function paletteColour(digit: string): string | undefined {
  if (!/^[0-9a-f]$/.test(digit)) return undefined;
  return ScenePalette[parseInt(digit, 16)];
}

export type BuiltinSceneId = 'coffee' | 'plant' | 'rain' | 'fire' | 'cat';

export interface SceneListEntry {
  id: string;
  name: string;
  custom?: true;
}

/** The built-in scenes, in the order every scene list shows them. */
export const BUILTIN_SCENES: readonly { id: BuiltinSceneId; name: string }[] = [
  { id: 'coffee', name: 'Coffee' },
  { id: 'plant', name: 'Sprout' },
  { id: 'rain', name: 'Rainy window' },
  { id: 'fire', name: 'Fireplace' },
  { id: 'cat', name: 'Sleeping cat' },
];

export const DEFAULT_SCENE_ID: BuiltinSceneId = 'coffee';
export const CUSTOM_SCENE_PREFIX = 'custom:';
