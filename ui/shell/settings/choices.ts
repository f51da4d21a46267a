// Fixed tables and small rules behind the settings controls.
import { failureText, isCloudError } from '../../cloud/writes';
import type { PermissionState } from '../../timer/alerts';

export const USERNAME_MIN = 3;
export const USERNAME_MAX = 16;

/** What the username field keeps of a keystroke: lower case, only a-z, 0-9, "_" and ".". */
export function typedUsername(text: string): string {
  return text.toLowerCase().replace(/[^a-z0-9_.]/g, '');
}

/** "Change" can be pressed: nothing under way, a new name, long enough. */
export function canChangeUsername(text: string, current: string, busy: boolean): boolean {
  return !busy && text !== current && text.length >= USERNAME_MIN;
}

/** The error a failed change shows: the error's own sentence, or the general one; the cloud's own errors in plain words. */
export function usernameErrorText(error: unknown): string {
  if (isCloudError(error)) return failureText('change the username', error);
  const message = error instanceof Error ? error.message : null;
  return message && message.trim() !== '' ? message : 'Could not change username.';
}

export interface PermissionBadge {
  text: string;
  tone: 'success' | 'warning' | 'error';
}

export function permissionBadge(state: PermissionState): PermissionBadge {
  switch (state) {
    case 'granted':
      return { text: 'Allowed', tone: 'success' };
    case 'default':
      return { text: 'Not asked yet', tone: 'warning' };
    case 'denied':
      return { text: 'Blocked', tone: 'error' };
    default:
      return { text: 'Not supported', tone: 'error' };
  }
}

export type HapticsChoice = 'on' | 'manual' | 'off';

export const HAPTICS_CHOICES: readonly { value: HapticsChoice; label: string }[] = [
  { value: 'on', label: 'On: buttons, switches and tabs respond' },
  { value: 'manual', label: 'Manual only' },
  { value: 'off', label: 'Off' },
];

/** The root element's `data-haptics` as a choice: absent or anything unknown is manual. */
export function hapticsFromAttribute(value: string | null): HapticsChoice {
  return value === 'on' || value === 'off' ? value : 'manual';
}

/** The kit calls a choice makes: the mode, then a confirming pattern unless feedback is off. */
export function hapticsCalls(choice: HapticsChoice): [string, ...unknown[]][] {
  const set: [string, ...unknown[]] = ['haptics.set', choice === 'manual' ? null : choice];
  return choice === 'off' ? [set] : [set, ['haptics.play', 'success']];
}

export const HAPTIC_PATTERNS = [
  'selection',
  'tick',
  'light',
  'soft',
  'medium',
  'rigid',
  'heavy',
  'snap',
  'pop',
  'success',
  'warning',
  'error',
] as const;

export const INTENSITY_MIN = 20;
export const INTENSITY_MAX = 150;
export const INTENSITY_START = 100;

/** A button label and the kit call it makes; a lensing choice also turns WebGL glass on first. */
export interface GlassButton {
  label: string;
  value: string;
}

const named = (...labels: string[]): GlassButton[] => labels.map((label) => ({ label, value: label.toLowerCase() }));

export const GLASS_LOOKS = named('Liquid', 'Clear', 'Tinted', 'Frosted');
export const GLASS_MATERIALS = named('Soft', 'Crystal', 'Smoke', 'Acrylic');
export const GLASS_OPTICS = named('Off', 'Soft', 'Lens', 'Prism');

export const SHORTCUTS: readonly { action: string; keys: string[] }[] = [
  { action: 'Start / pause the timer', keys: ['Space'] },
  { action: 'Focus mode (full screen)', keys: ['F'] },
  { action: 'Mute / bring back ambient sounds', keys: ['M'] },
  { action: 'Send a chat message', keys: ['Enter'] },
  { action: 'New line in chat', keys: ['Shift', 'Enter'] },
  { action: 'Rename a task (save / cancel)', keys: ['Enter', 'Esc'] },
];
