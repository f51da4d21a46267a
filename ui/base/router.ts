// Client-side navigation: the current path as a tiny store, changed with the
// History API so moving between screens never reloads the page.
type Listener = () => void;

const listeners = new Set<Listener>();
let current = readPath();

function readPath(): string {
  return typeof location === 'undefined' ? '/' : location.pathname || '/';
}

function emit(): void {
  const next = readPath();
  if (next === current) return;
  current = next;
  for (const l of listeners) l();
}

if (typeof window !== 'undefined') window.addEventListener('popstate', emit);

export const router = {
  getSnapshot: (): string => current,
  subscribe(listener: Listener): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  navigate(path: string): void {
    if (path === readPath()) return;
    history.pushState(null, '', path);
    // The shell opens the new screen at its top (arriveAtPage).
    emit();
  },
};

/** True when a click on a link should be left to the browser (new tab, other origin, …). */
export function isPlainNavigation(e: MouseEvent, anchor: HTMLAnchorElement): boolean {
  return (
    e.button === 0 &&
    !e.defaultPrevented &&
    !e.metaKey &&
    !e.ctrlKey &&
    !e.shiftKey &&
    !e.altKey &&
    (!anchor.target || anchor.target === '_self') &&
    anchor.origin === location.origin
  );
}
