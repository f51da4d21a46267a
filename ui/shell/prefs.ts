// The look a student chose on this device: theme, kit style and the UI
// preferences (accent colour, text size, always-on-top). The shell applies
// them at start; the settings screen edits them with the same functions.
import { isInsideHost, setAlwaysOnTop } from './host';
import { kitCall } from '../pixel/kit';
import { THEME_NAMES } from '../../kit/src/themes.mjs';
import { readStored, readStoredJson, removeStored, writeStored, type KeyValueStorage, browserStorage } from '../base/storage';

export const THEME_KEY = 'mb.theme';
export const STYLE_KEY = 'mb.style';
export const UI_PREFS_KEY = 'mb.ui';

export const DEFAULT_THEME = 'dark';

/** Every theme of the kit, in the order the theme selector offers them: the kit's own table. */
export const THEMES: readonly string[] = THEME_NAMES;

export type ThemeName = string;

/** "mint-dark" → "Mint dark". */
export function themeLabel(name: string): string {
  const spaced = name.replace(/-/g, ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export function isTheme(value: unknown): value is ThemeName {
  return typeof value === 'string' && THEMES.includes(value);
}

export interface UiPrefs {
  /** "#" and six lower-case hexadecimal digits; put on the page only while `accentChosen`. */
  accent: string;
  /**
   * Whether the student picked the accent. Until then the accent follows the
   * theme (each theme has its own), and `accent` holds the default.
   */
  accentChosen: boolean;
  /** Base text size in CSS pixels, 14 to 20. */
  fontSize: number;
  alwaysOnTop: boolean;
}

/** The accent swatches the colour picker offers, in order: mint, sky, gold, coral, lilac, orange. */
export const accentColors = ['#7be0ad', '#6cc6ff', '#ffd166', '#ff7a90', '#c4a3ff', '#ffa94d'] as const;

export const DEFAULT_UI_PREFS: Readonly<UiPrefs> = Object.freeze({ accent: '#7be0ad', accentChosen: false, fontSize: 16, alwaysOnTop: false });

export const FONT_SIZE_MIN = 14;
export const FONT_SIZE_MAX = 20;

const ACCENT = /^#[0-9a-f]{6}$/i;

/**
 * Whether a stored accent was the student's choice. Prefs written before the
 * `accentChosen` mark existed stored the default accent with every change of
 * another field, so without the mark only a colour other than the default
 * counts as chosen (the default one follows the theme from now on).
 */
function accentWasChosen(accent: string, mark: unknown): boolean {
  if (typeof mark === 'boolean') return mark;
  return accent !== DEFAULT_UI_PREFS.accent;
}

/**
 * The defaults with the stored fields laid over them. A stored field of the
 * wrong type or out of range is ignored, so hand-edited or corrupted storage
 * can never put a broken colour or a 2 px font on the page.
 */
export function loadUiPrefs(storage: KeyValueStorage | null = browserStorage()): UiPrefs {
  const stored = readStoredJson(UI_PREFS_KEY, storage);
  const prefs: UiPrefs = { ...DEFAULT_UI_PREFS };
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return prefs;
  const fields = stored as Record<string, unknown>;
  if (typeof fields.accent === 'string' && ACCENT.test(fields.accent)) {
    prefs.accent = fields.accent.toLowerCase();
    prefs.accentChosen = accentWasChosen(prefs.accent, fields.accentChosen);
  }
  const size = fields.fontSize;
  if (typeof size === 'number' && Number.isInteger(size) && size >= FONT_SIZE_MIN && size <= FONT_SIZE_MAX) {
    prefs.fontSize = size;
  }
  if (typeof fields.alwaysOnTop === 'boolean') prefs.alwaysOnTop = fields.alwaysOnTop;
  return prefs;
}

export function saveUiPrefs(prefs: UiPrefs, storage: KeyValueStorage | null = browserStorage()): void {
  writeStored(UI_PREFS_KEY, JSON.stringify(prefs), storage);
}

export interface LookTarget {
  root: HTMLElement;
  body: HTMLElement;
  insideHost(): boolean;
  setAlwaysOnTop(value: boolean): Promise<void>;
}

function pageTarget(): LookTarget {
  return { root: document.documentElement, body: document.body, insideHost: isInsideHost, setAlwaysOnTop };
}

/** The accent the page shows: the chosen one, or else the theme's own (`themeAccent`). */
export function shownAccent(prefs: Pick<UiPrefs, 'accent' | 'accentChosen'>, themeAccent: string): string {
  return prefs.accentChosen ? prefs.accent : themeAccent;
}

/** The current theme's own accent as the page has it, or the default when it cannot be read. */
export function themeAccent(root: HTMLElement = document.documentElement): string {
  const value = getComputedStyle(root).getPropertyValue('--velmo-colors-mint').trim().toLowerCase();
  return ACCENT.test(value) ? value : DEFAULT_UI_PREFS.accent;
}

/**
 * Puts the accent and text size on the page and, inside the host, the
 * window's always-on-top state. An accent the student never chose is taken
 * off the page, so the theme's own shows.
 */
export function applyUiPrefs(prefs: UiPrefs, target: LookTarget = pageTarget()): void {
  for (const name of ['--mb-mint', '--velmo-accent']) {
    if (prefs.accentChosen) target.root.style.setProperty(name, prefs.accent);
    else target.root.style.removeProperty(name);
  }
  target.body.style.fontSize = `${prefs.fontSize}px`;
  if (!target.insideHost()) return;
  try {
    target.setAlwaysOnTop(prefs.alwaysOnTop).catch(() => undefined);
  } catch {
    // no window interface: the flag simply has no effect
  }
}

/** The stored theme, or null when none (or an unknown one) is stored. */
export function storedTheme(storage: KeyValueStorage | null = browserStorage()): ThemeName | null {
  const value = readStored(THEME_KEY, storage);
  return isTheme(value) ? value : null;
}

/** Stores the theme and shows it at once. */
export function applyTheme(name: ThemeName, root: HTMLElement = document.documentElement, storage = browserStorage()): void {
  writeStored(THEME_KEY, name, storage);
  root.setAttribute('data-theme', name);
}

/** The stored kit style ("orchard"), or null when none is stored. */
export function storedStyle(storage: KeyValueStorage | null = browserStorage()): string | null {
  const value = readStored(STYLE_KEY, storage);
  return value === 'orchard' ? value : null;
}

/** Chooses the kit style ("orchard") or none: stored (or removed entirely) and applied at once. */
export function applyStyle(
  style: 'orchard' | null,
  storage: KeyValueStorage | null = browserStorage(),
  call: (path: string, ...args: unknown[]) => unknown = kitCall,
): void {
  if (style === null) removeStored(STYLE_KEY, storage);
  else writeStored(STYLE_KEY, style, storage);
  call('setStyle', style);
}
