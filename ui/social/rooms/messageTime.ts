// When a chat message was written, said briefly in the student's own locale:
// the time of day for today's messages, with the date for older ones.

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The short text of a message's moment; empty when the moment is unknown (0 or not a number). */
export function messageTime(createdAt: number, now: number, locale?: string): string {
  if (!Number.isFinite(createdAt) || createdAt <= 0) return '';
  const at = new Date(createdAt);
  const today = new Date(now);
  // Two-digit hours where the locale counts 0 to 23 ("08:05"), plain ones with AM/PM ("8:05 AM").
  const cycle = new Intl.DateTimeFormat(locale, { timeStyle: 'short' }).resolvedOptions().hourCycle;
  const hour = cycle === 'h23' || cycle === 'h24' ? '2-digit' : 'numeric';
  const time: Intl.DateTimeFormatOptions = { hour, minute: '2-digit' };
  if (sameDay(at, today)) return new Intl.DateTimeFormat(locale, time).format(at);
  const date: Intl.DateTimeFormatOptions =
    at.getFullYear() === today.getFullYear()
      ? { month: 'short', day: 'numeric' }
      : { year: 'numeric', month: 'short', day: 'numeric' };
  return new Intl.DateTimeFormat(locale, { ...date, ...time }).format(at);
}

/** The full moment, for a tooltip and for assistive technology. */
export function messageMoment(createdAt: number, locale?: string): string {
  if (!Number.isFinite(createdAt) || createdAt <= 0) return '';
  return new Intl.DateTimeFormat(locale, { dateStyle: 'full', timeStyle: 'short' }).format(new Date(createdAt));
}
