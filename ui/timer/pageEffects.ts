// Effects of the timer on the page around it: the window title and the
// leave-page confirmation.
import { APP_TITLE } from '../shell/routes';
import { clockText } from '../base/time';
import type { TimerState, TimerStore } from './timerStore';

export function timerTitle(running: boolean, display: number): string {
  return running ? `${clockText(display)} \u00b7 ${APP_TITLE}` : APP_TITLE;
}

/** Keeps the document title on the running clock; "Mossbright" otherwise. */
export function attachDocumentTitle(store: TimerStore, doc: Document = document): () => void {
  let last: { running: boolean; display: number } | null = null;
  const update = () => {
    const { running, display } = store.getSnapshot();
    if (last && last.running === running && last.display === display) return;
    last = { running, display };
    doc.title = timerTitle(running, display);
  };
  update();
  return store.subscribe(update);
}

/**
 * Asks the browser's own leave-page prompt while a focus phase of a minute or
 * more would be lost; the page supplies no text of its own.
 */
export function attachUnloadGuard(store: TimerStore, win: Window = window): () => void {
  const onBeforeUnload = (event: BeforeUnloadEvent) => {
    if (!store.shouldConfirmUnload()) return;
    event.preventDefault();
    // Older engines only prompt when returnValue is set.
    event.returnValue = '';
  };
  win.addEventListener('beforeunload', onBeforeUnload);
  return () => win.removeEventListener('beforeunload', onBeforeUnload);
}

/** Focus counted beyond this (seconds) in a running focus phase: closing the desktop window asks first. */
export const CLOSE_GUARD_SECONDS = 60;

/**
 * True while closing the desktop window would throw away a running focus
 * session of more than a minute. A paused or shorter session, a break and
 * an idle timer close as before.
 */
export function closeGuardWanted(state: Pick<TimerState, 'running' | 'phase' | 'elapsed'>): boolean {
  return state.running && state.phase === 'focus' && state.elapsed > CLOSE_GUARD_SECONDS;
}

/** What the close guard needs of the desktop host (ui/shell/host). */
export interface CloseGuardHost {
  /** Tells the host whether to ask before its window closes. */
  setCloseGuard(on: boolean): Promise<void>;
  /** The student chose "Save and quit": save now and answer `request`. Returns the removal. */
  onSaveRequest(handler: (request: number) => void): () => void;
  /** The answer to a save request; `error` says, for the student, why nothing was saved. */
  reportSaved(request: number, ok: boolean, error?: string): Promise<void>;
}

/** The student's words for a save that did not reach the cloud (shown by the host's dialog). */
export function closeSaveProblem(result: unknown): string | null {
  if (result && typeof result === 'object' && 'saved' in result) {
    const r = result as { saved: unknown; reason?: unknown; error?: unknown; kept?: unknown };
    if (r.saved === true) return null;
    if (r.reason === 'failed') {
      // The cloud's own error text is for the console, not for the student.
      if (typeof r.error === 'string' && r.error !== '') console.warn(`Mossbright: the session was not saved: ${r.error}`);
      return r.kept === true
        ? 'The cloud could not be reached. The session waits on this computer and is saved the next time Mossbright reaches the cloud.'
        : 'The cloud could not be reached, and the session could not be kept on this computer either.';
    }
    if (r.reason === 'signed-out') return 'Nobody is signed in, so the session has nowhere to be saved.';
    if (r.reason === 'too-short') return "Sessions under 1 minute aren't saved.";
  }
  return 'The session could not be saved.';
}

/**
 * Keeps the desktop host told whether closing its window would lose the
 * running focus session, and saves that session through the timer's normal
 * path (stop → saveSession) when the student chooses "Save and quit".
 */
export function attachCloseGuard(store: TimerStore, host: CloseGuardHost): () => void {
  let told: boolean | null = null;
  const update = () => {
    const wanted = closeGuardWanted(store.getSnapshot());
    if (wanted === told) return;
    told = wanted;
    host.setCloseGuard(wanted).catch(() => {
      // tried again at the next change of state
      if (told === wanted) told = null;
    });
  };
  const saveFor = async (request: number) => {
    let problem: string | null = null;
    try {
      // Ended in the meantime (its phase finished and was saved): nothing to lose.
      if (closeGuardWanted(store.getSnapshot())) problem = closeSaveProblem(await store.stop());
    } catch (e) {
      problem = `The session could not be saved (${e instanceof Error ? e.message : String(e)}).`;
    }
    update();
    await host.reportSaved(request, problem === null, problem ?? undefined).catch(() => undefined);
  };
  update();
  const unsubscribe = store.subscribe(update);
  const stopListening = host.onSaveRequest((request) => void saveFor(request));
  return () => {
    unsubscribe();
    stopListening();
  };
}
