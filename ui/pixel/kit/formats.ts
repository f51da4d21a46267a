// What each kit wrapper passes on: pure checks of the texts the inputs hold.

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;
const TIME = /^\d{2}:\d{2}$/;
const TIME_OF_DAY = /^([01]\d|2[0-3]):[0-5]\d$/;

/** What a time field says when its text is no time of the day. */
export const TIME_FORMAT_MESSAGE = 'Use a time from 00:00 to 23:59 (HH:MM), or clear the field.';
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

/** "HH:MM" naming a real time of the day, 00:00 to 23:59. */
export function isTimeOfDay(text: unknown): text is string {
  return typeof text === 'string' && TIME_OF_DAY.test(text);
}

/** The trimmed text when it is empty or a time of the day as HH:MM; otherwise null ("25:99" too). */
export function timeFromInput(text: string): string | null {
  const t = text.trim();
  return t === '' || isTimeOfDay(t) ? t : null;
}

/**
 * Why a time field's text cannot be taken, or null when it can (or when it
 * may still become a time as the student goes on typing). `finished` is true
 * once the student has left the field or picked from the list: then every
 * text that is not a time is refused. While typing, only a text of the full
 * HH:MM shape is judged, so "2" or "21:" on the way to "21:30" is no error.
 */
export function timeProblem(text: string, finished: boolean): string | null {
  const t = text.trim();
  if (timeFromInput(t) !== null) return null;
  return finished || TIME.test(t) || t.length > 5 ? TIME_FORMAT_MESSAGE : null;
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
