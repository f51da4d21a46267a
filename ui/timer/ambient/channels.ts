// The five ambient sounds, in the order of the mixer rows and of processing.

export type AmbientChannelId = 'rain' | 'wind' | 'brown' | 'white' | 'crackle';

export interface AmbientChannel {
  id: AmbientChannelId;
  name: string;
  /** A name of the pixel icon set. */
  icon: string;
  /** The channel's weight in the mix. */
  gain: number;
}

export const AMBIENT_CHANNELS: readonly AmbientChannel[] = Object.freeze([
  { id: 'rain', name: 'Rain', icon: 'rain', gain: 0.5 },
  { id: 'wind', name: 'Wind', icon: 'wave', gain: 0.55 },
  { id: 'brown', name: 'Deep noise', icon: 'cloud', gain: 0.7 },
  { id: 'white', name: 'White noise', icon: 'wave', gain: 0.16 },
  { id: 'crackle', name: 'Fire crackle', icon: 'flame', gain: 0.5 },
] as const);
