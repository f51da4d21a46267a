// Effects of the timer on the page around it: the window title and the
// leave-page confirmation.
import { APP_TITLE } from '../shell/routes';
import { clockText } from './time';
import type { TimerStore } from './timerStore';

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
