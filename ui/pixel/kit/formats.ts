// What each kit wrapper passes on: pure checks of the texts the inputs hold.

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;
const TIME = /^\d{2}:\d{2}$/;
const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

/** Four digits, "-", two digits, "-", two digits. */
export function isDayKey(text: unknown): text is string {
  return typeof text === 'string' && DAY_KEY.test(text);
}

/** The calendar event's day, when its detail carries a well-formed `value`. */
export function dayFromDetail(detail: unknown): string | null {
  if (typeof detail !== 'object' || detail === null) return null;
  const value = (detail as { value?: unknown }).value;
  return isDayKey(value) ? value : null;
}

/** "#" and six hex digits, lower-cased; anything else (names, short forms) is null. */
export function colorFromInput(text: string): string | null {
  return HEX_COLOR.test(text) ? text.toLowerCase() : null;
}

/** The trimmed text when it is empty or HH:MM (two digits each); otherwise null. */
export function timeFromInput(text: string): string | null {
  const t = text.trim();
  return t === '' || TIME.test(t) ? t : null;
}

/** The trimmed text when it is empty or YYYY-MM-DD; otherwise null. */
export function dateFromInput(text: string): string | null {
  const t = text.trim();
  return t === '' || DAY_KEY.test(t) ? t : null;
}

/** A code from its boxes (or one typed text): joined, upper case, cut to `length`. */
export function codeFromParts(parts: readonly string[], length: number): string {
  return parts.join('').toUpperCase().slice(0, Math.max(0, length));
}
