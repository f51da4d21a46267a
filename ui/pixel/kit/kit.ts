// The only doors from the screens to the kit's global `Velmo`. Each one does
// nothing (or reports false) when the kit is missing, so the app keeps
// working, only plainer, when the kit's files did not load.

type Callable = (...args: unknown[]) => unknown;

function kitRoot(): unknown {
  return (globalThis as { Velmo?: unknown }).Velmo;
}

function isObjectLike(v: unknown): v is Record<string, unknown> {
  return (typeof v === 'object' && v !== null) || typeof v === 'function';
}

/**
 * Calls the kit function at a dotted path ("glass.reset") with its parent as
 * `this`. Missing objects, members or functions and throwing calls all give
 * undefined, silently.
 */
export function kitCall(path: string, ...args: unknown[]): unknown {
  try {
    const parts = path.split('.');
    const last = parts.pop();
    if (!last) return undefined;
    let parent: unknown = kitRoot();
    for (const part of parts) {
      if (!isObjectLike(parent)) return undefined;
      parent = parent[part];
    }
    if (!isObjectLike(parent)) return undefined;
    const fn = parent[last];
    if (typeof fn !== 'function') return undefined;
    return (fn as Callable).apply(parent, args);
  } catch {
    return undefined;
  }
}

export type ToastKind = 'success' | 'info' | 'error';

/** Shows the kit's toast; false when the kit cannot show it, so callers can fall back. */
export function kitToast(kind: ToastKind, text: string): boolean {
  try {
    const root = kitRoot();
    if (!isObjectLike(root)) return false;
    const toast = root.toast;
    if (!isObjectLike(toast)) return false;
    const show = toast[kind];
    if (typeof show !== 'function') return false;
    (show as Callable).call(toast, text);
    return true;
  } catch {
    return false;
  }
}

/** Older web views may refuse the async clipboard; a hidden text area and the copy command still work there. */
function copyWithCommand(text: string): boolean {
  if (typeof document === 'undefined' || typeof document.execCommand !== 'function') return false;
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  const focused = document.activeElement as HTMLElement | null;
  try {
    area.select();
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
    focused?.focus?.();
  }
}

/** Puts text on the clipboard; on success toasts "Copied" and reports true. */
export async function copyText(text: string): Promise<boolean> {
  let ok = false;
  try {
    const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
    if (clipboard && typeof clipboard.writeText === 'function') {
      await clipboard.writeText(text);
      ok = true;
    }
  } catch {
    ok = false;
  }
  if (!ok) ok = copyWithCommand(text);
  if (ok) kitToast('success', 'Copied');
  return ok;
}
