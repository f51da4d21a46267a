// Finished sessions whose save failed (offline, refused, the cloud away), kept
// in local storage per student until a retry gets them into the cloud. Each
// keeps the id it was given when it finished, so saving it twice counts once.
// Whatever is stored is checked entry by entry: garbage reads as nothing.
import { readStoredJson, removeStored, writeStored, type KeyValueStorage } from '../../base/storage';
import { isSessionId, TIMER_MODES, type SessionInput, type TimerMode } from '../../base/study';

export type PendingSession = SessionInput & { id: string };

export const PENDING_KEY_PREFIX = 'mb.pendingSessions.';
/** The newest this many are kept; an older one is dropped when another fails. */
export const MAX_PENDING = 50;
/** Longer than any timer can honestly count: a larger value is not a session. */
const MAX_SECONDS = 366 * 24 * 3600;

export const pendingKey = (uid: string): string => PENDING_KEY_PREFIX + uid;

function pendingFrom(value: unknown): PendingSession | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  const { id, seconds, mode, subject, taskId } = v;
  if (!isSessionId(id)) return null;
  if (typeof seconds !== 'number' || !Number.isInteger(seconds) || seconds < 60 || seconds > MAX_SECONDS) return null;
  if (!TIMER_MODES.includes(mode as TimerMode) || typeof subject !== 'string') return null;
  if (taskId !== null && (typeof taskId !== 'string' || taskId === '' || taskId.includes('/'))) return null;
  return { id, seconds, mode: mode as TimerMode, subject, taskId };
}

/** The student's waiting sessions, oldest first. */
export function readPending(uid: string, storage?: KeyValueStorage | null): PendingSession[] {
  const stored = readStoredJson(pendingKey(uid), storage);
  if (!Array.isArray(stored)) return [];
  const seen = new Set<string>();
  const list: PendingSession[] = [];
  for (const entry of stored) {
    const session = pendingFrom(entry);
    if (session && !seen.has(session.id)) {
      seen.add(session.id);
      list.push(session);
    }
  }
  return list.slice(-MAX_PENDING);
}

function writePending(uid: string, list: PendingSession[], storage?: KeyValueStorage | null): void {
  if (list.length === 0) removeStored(pendingKey(uid), storage);
  else writeStored(pendingKey(uid), JSON.stringify(list), storage);
}

/** Puts a session last in the student's queue, keeping the newest MAX_PENDING; a queued id stays where it is. */
export function addPending(uid: string, session: PendingSession, storage?: KeyValueStorage | null): void {
  const entry = pendingFrom(session);
  if (!entry) return;
  const list = readPending(uid, storage);
  if (list.some((s) => s.id === entry.id)) return;
  writePending(uid, [...list, entry].slice(-MAX_PENDING), storage);
}

export function removePending(uid: string, id: string, storage?: KeyValueStorage | null): void {
  const list = readPending(uid, storage);
  const rest = list.filter((s) => s.id !== id);
  if (rest.length !== list.length) writePending(uid, rest, storage);
}

type Locks = { request<T>(name: string, fn: () => Promise<T>): Promise<T> };

/**
 * Runs `fn` while no other window of this app works on the student's queue,
 * so two windows retrying at once save and announce each session once.
 * Without the browser's lock manager it simply runs.
 */
export function withPendingLock<T>(uid: string, fn: () => Promise<T>): Promise<T> {
  let locks: Locks | undefined;
  try {
    locks = (globalThis.navigator as { locks?: Locks } | undefined)?.locks;
  } catch {
    // an insecure or opaque page has no lock manager
  }
  if (!locks || typeof locks.request !== 'function') return fn();
  return locks.request(pendingKey(uid), fn);
}
