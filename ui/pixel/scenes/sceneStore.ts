// The custom-scene list of this window: read from local storage under
// "mb.scenes", shared by every view, with subscribers told of each change.
import { isValidCustomScene, MAX_CUSTOM_SCENES, type CustomScene } from './customScene';
import { BUILTIN_SCENES, CUSTOM_SCENE_PREFIX, type SceneListEntry } from './palette';

export const SCENES_STORAGE_KEY = 'mb.scenes';

type Listener = () => void;
const listeners = new Set<Listener>();

const EMPTY: readonly CustomScene[] = Object.freeze([]);
let lastText: string | null = null;
let lastList: readonly CustomScene[] = EMPTY;
let lastEntriesFor: readonly CustomScene[] | null = null;
let lastEntries: readonly SceneListEntry[] = BUILTIN_SCENES;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function readText(): string {
  try {
    return storage()?.getItem(SCENES_STORAGE_KEY) ?? '';
  } catch {
    return '';
  }
}

function parseList(text: string): readonly CustomScene[] {
  if (text === '') return EMPTY;
  try {
    const data: unknown = JSON.parse(text);
    return Array.isArray(data) ? data.filter(isValidCustomScene) : EMPTY;
  } catch {
    return EMPTY;
  }
}

/** The valid stored custom scenes; the same list object while the stored text is unchanged. */
export function loadCustomScenes(): readonly CustomScene[] {
  const text = readText();
  if (text !== lastText) {
    lastText = text;
    lastList = parseList(text);
  }
  return lastList;
}

/** Built-in scenes then the custom ones; the same object while the custom list is unchanged. */
export function listScenes(): readonly SceneListEntry[] {
  const custom = loadCustomScenes();
  if (custom !== lastEntriesFor) {
    lastEntriesFor = custom;
    lastEntries = [
      ...BUILTIN_SCENES,
      ...custom.map((s): SceneListEntry => ({ id: CUSTOM_SCENE_PREFIX + s.id, name: s.name, custom: true })),
    ];
  }
  return lastEntries;
}

/** Looks a stored scene up by its own id (without the "custom:" prefix). */
export function findCustomScene(id: string): CustomScene | undefined {
  return loadCustomScenes().find((s) => s.id === id);
}

// A full or unavailable storage keeps the old list; reports whether the write landed.
function writeList(list: readonly CustomScene[]): boolean {
  let written = false;
  try {
    const store = storage();
    if (store) {
      store.setItem(SCENES_STORAGE_KEY, JSON.stringify(list));
      written = true;
    }
  } catch {
    /* the stored list stays as it was */
  }
  notify();
  return written;
}

/** Replaces the scene with the same id in place or appends it; false when 24 are stored already. */
export function saveCustomScene(scene: CustomScene): boolean {
  return storeCustomScene(scene) !== 'full';
}

/** What happened to a scene handed to `storeCustomScene`. */
export type StoreOutcome = 'saved' | 'full' | 'storage-failed';

/**
 * Like `saveCustomScene`, but tells a write that local storage refused (full
 * or unavailable) apart from success, so the caller can keep the scene open.
 */
export function storeCustomScene(scene: CustomScene): StoreOutcome {
  const list = loadCustomScenes();
  const at = list.findIndex((s) => s.id === scene.id);
  if (at < 0 && list.length >= MAX_CUSTOM_SCENES) return 'full';
  const next = at < 0 ? [...list, scene] : list.map((s, i) => (i === at ? scene : s));
  return writeList(next) ? 'saved' : 'storage-failed';
}

export function deleteCustomScene(id: string): void {
  writeList(loadCustomScenes().filter((s) => s.id !== id));
}

function notify(): void {
  for (const listener of [...listeners]) listener();
}

function onStorage(event: StorageEvent): void {
  // key null means another window cleared the whole storage.
  if (event.key === SCENES_STORAGE_KEY || event.key === null) notify();
}

/** Calls back after every change of the list, in this window or another one. */
export function subscribeCustomScenes(listener: Listener): () => void {
  if (listeners.size === 0 && typeof window !== 'undefined') window.addEventListener('storage', onStorage);
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && typeof window !== 'undefined') window.removeEventListener('storage', onStorage);
  };
}
