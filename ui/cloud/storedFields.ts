// Field rules of stored documents, shared by the cloud reads and writes and the screens.

/** A display name typed in the settings holds at most this many characters. */
export const DISPLAY_NAME_MAX = 24;
export const DISPLAY_NAME_TOO_LONG = `Use at most ${DISPLAY_NAME_MAX} characters for your display name.`;

/** A task title holds at most this many characters. */
export const TASK_TITLE_MAX = 80;

/**
 * Cuts a title to TASK_TITLE_MAX characters without splitting a surrogate
 * pair (an emoji cut in half would store a broken character).
 */
export function cutTitle(title: string): string {
  if (title.length <= TASK_TITLE_MAX) return title;
  let end = TASK_TITLE_MAX;
  const last = title.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return title.slice(0, end);
}

/** A stored day key: a calendar date YYYY-MM-DD with a real month and day number. */
export function isStoredDayKey(value: unknown): value is string {
  return typeof value === 'string' && /^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$/.test(value);
}
