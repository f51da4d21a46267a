// What the shell does once when the UI starts, whatever the sign-in state:
// the stored look, the delayed kit style, the keys, the reminders and the
// notice display. Each returns its own undo, so the shell can go away cleanly.
import type { ProfileState } from '../cloud/profileStore';
import { kitCall } from '../pixel/kit';
import { systemClock, type Clock } from '../base/clock';
import { applyUiPrefs, loadUiPrefs, storedStyle, storedTheme, type LookTarget } from './prefs';
import { installShortcuts, type ShortcutTimer } from './shortcuts';
import { browserStorage, type KeyValueStorage } from '../base/storage';

/** The kit loads its scripts deferred; the stored style waits this long for it. */
export const STYLE_DELAY_MS = 400;

/** Theme and UI preferences from storage onto the page; unknown or broken values leave the defaults. */
export function applyStoredLook(storage: KeyValueStorage | null = browserStorage(), target?: LookTarget): void {
  const theme = storedTheme(storage);
  const root = target?.root ?? document.documentElement;
  if (theme) root.setAttribute('data-theme', theme);
  applyUiPrefs(loadUiPrefs(storage), target);
}

/** Calls the kit's setStyle with the stored style after the delay; returns the cancel. */
export function scheduleStoredStyle(
  clock: Pick<Clock, 'setTimeout' | 'clearTimeout'> = systemClock,
  storage: KeyValueStorage | null = browserStorage(),
  call: (path: string, ...args: unknown[]) => unknown = kitCall,
): () => void {
  const style = storedStyle(storage);
  if (style === null) return () => undefined;
  const pending = clock.setTimeout(() => call('setStyle', style), STYLE_DELAY_MS);
  return () => clock.clearTimeout(pending);
}

/** Signed in with a profile: the state in which shortcuts act. */
export function isShellReady(state: Pick<ProfileState, 'user' | 'profile'>): boolean {
  return state.user !== null && state.profile !== null;
}

export interface ShellStart {
  timer: ShortcutTimer;
  profiles: { getSnapshot(): Pick<ProfileState, 'user' | 'profile'> };
  toggleMute(): void;
  /** Each starts something for the whole run and returns how to stop it. */
  services: (() => () => void)[];
}

export function startShell(start: ShellStart): () => void {
  const stops = [
    scheduleStoredStyle(),
    installShortcuts(window, {
      isReady: () => isShellReady(start.profiles.getSnapshot()),
      timer: start.timer,
      toggleMute: start.toggleMute,
    }),
    ...start.services.map((run) => run()),
  ];
  return () => {
    for (const stop of stops.reverse()) stop();
  };
}
