// Pure part of the seeded portrait: the seed hash and the picks it drives.

export const AVATAR_BACKGROUNDS = ['#2e2448', '#243b4a', '#3a2a3f', '#2a3d36', '#33304f', '#40302b'] as const;
export const AVATAR_HAIR = ['#3b2a20', '#1b1426', '#b5651d', '#e6b422', '#d1495b', '#5b8def'] as const;
export const AVATAR_SKIN = ['#ffd6aa', '#f1b98a', '#c98a5b', '#8d5a3b'] as const;

/** A colour the kit's theme may override, with the value used when it does not. */
export interface KitColour {
  name: string;
  fallback: string;
}

export const AVATAR_SHIRTS: readonly KitColour[] = [
  { name: 'mint', fallback: '#7be0ad' },
  { name: 'sky', fallback: '#6cc6ff' },
  { name: 'coral', fallback: '#ff7a90' },
  { name: 'gold', fallback: '#ffd166' },
  { name: 'lavender', fallback: '#b78cff' },
  { name: 'orange', fallback: '#ff9f43' },
];

export const KIT_CORAL: KitColour = { name: 'coral', fallback: '#ff7a90' };
export const KIT_SKY: KitColour = { name: 'sky', fallback: '#6cc6ff' };
export const KIT_GOLD: KitColour = { name: 'gold', fallback: '#ffd166' };

/** CSS value referring to the kit's colour variable, falling back when the kit is absent. */
export function kitColour(colour: KitColour): string {
  return `var(--velmo-colors-${colour.name}, ${colour.fallback})`;
}

export type HairStyle = 'short' | 'long' | 'bun';
export type HeadWear = 'none' | 'cap' | 'crown';
const HAIR_STYLES: readonly HairStyle[] = ['short', 'long', 'bun'];

/** H = (31·H + u) mod 2^32 over the UTF-16 code units of the seed. */
export function seedHash(seed: string): number {
  let h = 0;
  for (let i = 0; i < seed.length; i++) h = (Math.imul(31, h) + seed.charCodeAt(i)) >>> 0;
  return h;
}

export interface AvatarFeatures {
  hash: number;
  background: string;
  hair: string;
  skin: string;
  shirt: KitColour;
  hairStyle: HairStyle;
  headWear: HeadWear;
}

export function headWearFor(level: number): HeadWear {
  if (level >= 75) return 'crown';
  if (level >= 50) return 'cap';
  return 'none';
}

// Every pick is a remainder of a non-negative integer by its table length, so
// the indexed reads below never miss; the `!` only satisfies the type checker.
export function avatarFeatures(seed: string, level: number): AvatarFeatures {
  const h = seedHash(seed);
  return {
    hash: h,
    hair: AVATAR_HAIR[h % 6]!,
    shirt: AVATAR_SHIRTS[(h >>> 3) % 6]!,
    skin: AVATAR_SKIN[(h >>> 6) % 4]!,
    hairStyle: HAIR_STYLES[(h >>> 9) % 3]!,
    background: AVATAR_BACKGROUNDS[(h >>> 12) % 6]!,
    headWear: headWearFor(level),
  };
}
