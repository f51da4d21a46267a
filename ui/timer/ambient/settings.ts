// The mixer's settings under "mb.ambient": one level per channel, the master
// volume and whether the mix plays only while the timer runs.
import { readStoredJson, writeStored, type KeyValueStorage } from '../../base/storage';
import { AMBIENT_CHANNELS, type AmbientChannelId } from './channels';

export type AmbientLevels = Record<AmbientChannelId, number>;

export interface AmbientSettings {
  levels: AmbientLevels;
  master: number;
  onlyWhileRunning: boolean;
}

export const AMBIENT_KEY = 'mb.ambient';
export const DEFAULT_MASTER = 80;

/** A percentage: a whole number from 0 to 100; anything unreadable is `fallback`. */
export function percent(value: unknown, fallback = 0): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(100, Math.max(0, Math.round(value)));
}

export function silentLevels(): AmbientLevels {
  return Object.fromEntries(AMBIENT_CHANNELS.map((c) => [c.id, 0])) as AmbientLevels;
}

/** Silent levels with the readable stored ones laid over them; a missing channel is 0. */
export function levelsFrom(stored: unknown): AmbientLevels {
  const levels = silentLevels();
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return levels;
  const record = stored as Record<string, unknown>;
  for (const c of AMBIENT_CHANNELS) levels[c.id] = percent(record[c.id]);
  return levels;
}

export function settingsFrom(stored: unknown): AmbientSettings {
  const record = stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  return {
    levels: levelsFrom(record.levels),
    master: percent(record.master, DEFAULT_MASTER),
    onlyWhileRunning: typeof record.onlyWhileRunning === 'boolean' ? record.onlyWhileRunning : true,
  };
}

export function loadAmbientSettings(storage?: KeyValueStorage | null): AmbientSettings {
  return settingsFrom(readStoredJson(AMBIENT_KEY, storage));
}

export function storeAmbientSettings(settings: AmbientSettings, storage?: KeyValueStorage | null): void {
  writeStored(AMBIENT_KEY, JSON.stringify(settings), storage);
}
