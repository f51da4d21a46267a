// The settings backup file and the local reset. A backup is read and checked
// whole before anything is written, so a broken or foreign file changes
// nothing and a partly good one is not half applied.
import { kitCall } from '../../pixel/kit';
import { SCENES_STORAGE_KEY } from '../../pixel/scenes/sceneStore';
import { REMINDED_KEY, STREAK_REMINDED_KEY } from '../../timer/alerts/reminders';
import { AMBIENT_KEY } from '../../timer/ambient/settings';
import { clampConfigText, CONFIG_KEY, SCENE_KEY } from '../../timer/config';
import { PENDING_KEY_PREFIX } from '../../timer/recording/pendingSessions';
import { SUBJECTS_KEY } from '../../timer/recording/subjects';
import { isTheme, STYLE_KEY, THEME_KEY, UI_PREFS_KEY } from '../prefs';
import { browserStorage, readStored, removeStored, type KeyValueStorage } from '../../base/storage';

export const BACKUP_APP = 'mossbright';
export const BACKUP_VERSION = 1;
export const NOT_A_BACKUP = 'That file is not a Mossbright backup';
export const RESTORE_FAILED = 'Could not restore the backup on this device.';
/** Larger files are refused before they are read. */
export const MAX_BACKUP_BYTES = 5 * 1024 * 1024;

/** The stored keys a backup holds: the settings, the look, the ambient mix, custom scenes and recent subjects. */
export const BACKUP_KEYS = [CONFIG_KEY, UI_PREFS_KEY, THEME_KEY, SCENE_KEY, STYLE_KEY, SCENES_STORAGE_KEY, AMBIENT_KEY, SUBJECTS_KEY] as const;
export type BackupKey = (typeof BACKUP_KEYS)[number];

/** What a reset removes: the backed-up settings except custom scenes, and the reminders' marks of the day. */
export const RESET_KEYS = [
  CONFIG_KEY,
  UI_PREFS_KEY,
  THEME_KEY,
  SCENE_KEY,
  STYLE_KEY,
  REMINDED_KEY,
  STREAK_REMINDED_KEY,
  AMBIENT_KEY,
  SUBJECTS_KEY,
] as const;

/** Stored keys (by prefix) that neither a backup nor a reset touches: a student's sessions still waiting for the cloud. */
export const KEPT_KEY_PREFIXES = [PENDING_KEY_PREFIX] as const;

export interface SettingsBackup {
  app: typeof BACKUP_APP;
  version: number;
  data: Partial<Record<BackupKey, string>>;
}

/** The stored text of every backup key that is present, as the file's JSON (two-space indentation). */
export function buildBackup(storage: KeyValueStorage | null = browserStorage()): string {
  const data: Partial<Record<BackupKey, string>> = {};
  for (const key of BACKUP_KEYS) {
    const text = readStored(key, storage);
    if (text !== null) data[key] = text;
  }
  const backup: SettingsBackup = { app: BACKUP_APP, version: BACKUP_VERSION, data };
  return JSON.stringify(backup, null, 2);
}

/** "mossbright-backup-YYYY-MM-DD.json" with the date in UTC. */
export function backupFileName(now: Date): string {
  return `mossbright-backup-${now.toISOString().slice(0, 10)}.json`;
}

function parses(text: string, test: (v: unknown) => boolean): boolean {
  try {
    return test(JSON.parse(text) as unknown);
  } catch {
    return false;
  }
}

const isRecord = (v: unknown) => typeof v === 'object' && v !== null && !Array.isArray(v);
const isTextList = (v: unknown) => Array.isArray(v) && v.every((x) => typeof x === 'string');

/** What each key's text must be for its reader to make sense of it. */
const VALID: Record<BackupKey, (text: string) => boolean> = {
  [CONFIG_KEY]: (t) => parses(t, isRecord),
  [UI_PREFS_KEY]: (t) => parses(t, isRecord),
  [THEME_KEY]: (t) => isTheme(t),
  [SCENE_KEY]: (t) => t.length > 0 && t.length <= 200,
  [STYLE_KEY]: (t) => t === 'orchard',
  [SCENES_STORAGE_KEY]: (t) => parses(t, Array.isArray),
  [AMBIENT_KEY]: (t) => parses(t, isRecord),
  [SUBJECTS_KEY]: (t) => parses(t, isTextList),
};

/** How a key's text is restored when it is not restored as it is: settings out of range are clamped as the app clamps them. */
const RESTORED: Partial<Record<BackupKey, (text: string) => string>> = {
  [CONFIG_KEY]: clampConfigText,
};

/**
 * The entries to restore, in backup-key order, or null when the text is not a
 * backup of ours or any backup key in it holds something its reader could not
 * use. Keys the file does not name are left out (they keep their values);
 * names that are not backup keys are ignored.
 */
export function readBackup(text: string): [BackupKey, string][] | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text) as unknown;
  } catch {
    return null;
  }
  if (!isRecord(parsed)) return null;
  const file = parsed as Record<string, unknown>;
  if (file.app !== BACKUP_APP || !isRecord(file.data)) return null;
  const data = file.data as Record<string, unknown>;
  const entries: [BackupKey, string][] = [];
  for (const key of BACKUP_KEYS) {
    if (!Object.prototype.hasOwnProperty.call(data, key)) continue;
    const value = data[key];
    if (typeof value !== 'string' || !VALID[key](value)) return null;
    entries.push([key, RESTORED[key]?.(value) ?? value]);
  }
  return entries;
}

/**
 * Writes every entry; when storage refuses one (full, blocked) the keys
 * already written get their earlier values back and false is reported.
 */
export function restoreBackup(entries: [BackupKey, string][], storage: KeyValueStorage | null = browserStorage()): boolean {
  if (!storage) return false;
  const before = entries.map(([key]) => [key, readStored(key, storage)] as const);
  let written = 0;
  try {
    for (const [key, value] of entries) {
      storage.setItem(key, value);
      written++;
    }
    return true;
  } catch {
    for (const [key, value] of before.slice(0, written + 1)) {
      try {
        if (value === null) storage.removeItem(key);
        else storage.setItem(key, value);
      } catch {
        // nothing more can be done with a storage that refuses writes
      }
    }
    return false;
  }
}

/** Removes the reset keys and puts the kit's glass and touch feedback back to their defaults. */
export function resetLocalSettings(
  storage: KeyValueStorage | null = browserStorage(),
  call: (path: string, ...args: unknown[]) => unknown = kitCall,
): void {
  for (const key of RESET_KEYS) removeStored(key, storage);
  call('glass.reset');
  call('haptics.set', null);
}

/** A chosen file's entries, or null for a file that is too large, unreadable or not a backup. */
export async function readBackupFile(file: Pick<Blob, 'size' | 'text'>): Promise<[BackupKey, string][] | null> {
  if (file.size > MAX_BACKUP_BYTES) return null;
  try {
    return readBackup(await file.text());
  } catch {
    return null;
  }
}
