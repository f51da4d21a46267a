// How a write a student starts reaches the screen. Firestore keeps a write
// made offline in its queue and the promise simply waits, so each write is
// one of two kinds:
// - commitNow: goes straight to the server (a transaction, never the queue),
//   for writes whose answer the student needs (a room's code, a sent
//   message). Offline or refused it rejects, and nothing lands later.
// - followWrite: a queued write (profile, planner) that may wait for the
//   network; after WRITE_LATE_MS the screen says it is not saved yet, and
//   the write's own outcome follows whenever it comes.
import { FirestoreError, runTransaction, type Firestore, type Transaction } from 'firebase/firestore';
import { systemClock, type Clock } from '../base/clock';

/** How long a queued write may take before the screen calls it "not saved yet". */
export const WRITE_LATE_MS = 4000;
/** Server attempts of a commitNow before it gives up (the SDK waits a little more before each). */
export const COMMIT_ATTEMPTS = 3;

const CONNECTION_CODES = new Set(['unavailable', 'deadline-exceeded', 'cancelled', 'unknown', 'internal', 'resource-exhausted']);
const REFUSAL_CODES = new Set(['permission-denied', 'unauthenticated', 'invalid-argument', 'failed-precondition', 'already-exists', 'out-of-range']);

/** True for an error the cloud library made (its text is not for students). */
export function isCloudError(error: unknown): error is FirestoreError {
  return error instanceof FirestoreError || (error instanceof Error && error.name === 'FirebaseError');
}

/**
 * The sentence a failed action shows, e.g. action "create the room". A cloud
 * error becomes plain words by its code (its own text goes to the console);
 * any other error with a message is one of the app's own sentences.
 */
export function failureText(action: string, error: unknown): string {
  if (isCloudError(error)) {
    console.warn(`Mossbright: could not ${action}:`, error);
    const code = (error as { code?: unknown }).code;
    if (typeof code === 'string' && REFUSAL_CODES.has(code)) {
      return `Could not ${action}: the cloud did not accept it. Try again, or sign out and back in.`;
    }
    if (typeof code === 'string' && CONNECTION_CODES.has(code)) {
      return `Could not ${action}. Check your connection and try again.`;
    }
    return `Could not ${action}. Try again in a moment.`;
  }
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  console.warn(`Mossbright: could not ${action}:`, error);
  return `Could not ${action}. Try again in a moment.`;
}

/** The note of a queued write still waiting after WRITE_LATE_MS; `what` names it, e.g. "The task". */
export function lateText(what: string): string {
  return `Not saved yet: you seem to be offline. ${what} will be saved when you are back online.`;
}

/**
 * Runs the writes of `write` as one commit the server answers at once:
 * resolves with its result once the server has them, rejects when it is
 * offline or refuses. The function may run again on a retry.
 */
export function commitNow<T>(db: Firestore, write: (tx: Transaction) => T): Promise<T> {
  return runTransaction(db, async (tx) => write(tx), { maxAttempts: COMMIT_ATTEMPTS });
}

export interface WriteWatcher {
  /** The server confirmed the write. */
  saved(): void;
  /** WRITE_LATE_MS passed without an answer; the write stays queued. */
  late(): void;
  /** The write was refused (or could not start); `text` is the sentence to show. */
  failed(text: string): void;
}

/**
 * Follows a queued write for a screen: `late` once if the server has not
 * answered in time, then `saved` or `failed` when it settles. The returned
 * function stops the calls (a screen that went away).
 */
export function followWrite(
  write: Promise<unknown>,
  action: string,
  on: WriteWatcher,
  clock: Clock = systemClock,
  lateMs = WRITE_LATE_MS,
): () => void {
  let live = true;
  const timer = clock.setTimeout(() => live && on.late(), lateMs);
  const settle = (report: () => void) => {
    clock.clearTimeout(timer);
    if (live) report();
    live = false;
  };
  write.then(
    () => settle(() => on.saved()),
    (error: unknown) => settle(() => on.failed(failureText(action, error))),
  );
  return () => {
    live = false;
    clock.clearTimeout(timer);
  };
}
