// The app-wide keys: Space starts or pauses the timer, F toggles focus mode,
// M mutes the ambient sound. Keys are matched by physical position (code), so
// they sit in the same place on every keyboard layout.

export type ShortcutAction = 'toggle-timer' | 'toggle-focus' | 'toggle-mute';

const ACTIONS: Readonly<Record<string, ShortcutAction>> = {
  Space: 'toggle-timer',
  KeyF: 'toggle-focus',
  KeyM: 'toggle-mute',
};

const OWN_KEYS = new Set(['INPUT', 'TEXTAREA', 'SELECT', 'BUTTON', 'A']);
/** Scripted widgets that stand in for those elements take their keys too. */
const OWN_ROLES = new Set(['button', 'link', 'checkbox', 'switch', 'radio', 'tab', 'option', 'menuitem', 'slider', 'textbox', 'combobox', 'spinbutton']);

/** True when the key belongs to the element it was pressed in: typing, pressing a button, following a link. */
function keyBelongsToTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const el = target as HTMLElement;
  if (OWN_KEYS.has(el.tagName.toUpperCase())) return true;
  if (OWN_ROLES.has(el.getAttribute('role') ?? '')) return true;
  return el.isContentEditable === true || el.closest?.('[contenteditable=""],[contenteditable="true"]') != null;
}

type KeyLike = Pick<KeyboardEvent, 'code' | 'ctrlKey' | 'altKey' | 'metaKey' | 'target'>;

/** The shortcut a key press asks for, or null when the press is left to the page and the system. */
export function shortcutFor(event: KeyLike, ready: boolean): ShortcutAction | null {
  if (!ready) return null;
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  const action = ACTIONS[event.code];
  if (!action) return null;
  return keyBelongsToTarget(event.target) ? null : action;
}

export interface ShortcutTimer {
  getSnapshot(): { running: boolean; focusMode: boolean };
  start(): void;
  pause(): void;
  setFocusMode(flag: boolean): void;
}

export interface ShortcutDeps {
  /** Read at every key press: signed in with a profile. */
  isReady(): boolean;
  timer: ShortcutTimer;
  toggleMute(): void;
}

/** One key listener on the window for the whole run; returns its removal. */
export function installShortcuts(win: Pick<Window, 'addEventListener' | 'removeEventListener'>, deps: ShortcutDeps): () => void {
  const onKey = (event: KeyboardEvent) => {
    const action = shortcutFor(event, deps.isReady());
    if (!action) return;
    event.preventDefault();
    // A held key toggles once, not at the keyboard's repeat rate.
    if (event.repeat) return;
    const state = deps.timer.getSnapshot();
    if (action === 'toggle-timer') {
      if (state.running) deps.timer.pause();
      else deps.timer.start();
    } else if (action === 'toggle-focus') {
      deps.timer.setFocusMode(!state.focusMode);
    } else {
      deps.toggleMute();
    }
  };
  win.addEventListener('keydown', onKey);
  return () => win.removeEventListener('keydown', onKey);
}
