// Guarded access to local storage: a missing, blocked or full storage never
// throws into the app. Reads fall back to null, failed writes are ignored.

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** The page's local storage, or null where it cannot even be reached. */
export function browserStorage(): KeyValueStorage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readStored(key: string, storage: KeyValueStorage | null = browserStorage()): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string, storage: KeyValueStorage | null = browserStorage()): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // full or blocked storage: the setting simply is not kept
  }
}

export function removeStored(key: string, storage: KeyValueStorage | null = browserStorage()): void {
  try {
    storage?.removeItem(key);
  } catch {
    // nothing to do
  }
}

/** Parses stored JSON, or null when absent or unreadable. */
export function readStoredJson(key: string, storage: KeyValueStorage | null = browserStorage()): unknown {
  const text = readStored(key, storage);
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}
