// Saved study sessions as the reading screens use them. Every stored field is
// checked for its type: a document that does not hold a usable session is
// skipped rather than shown as NaN or breaking a sum.
import { isStoredDayKey } from './storedFields';

export interface SessionRecord {
  id: string;
  /** Whole seconds, 0 or more. */
  seconds: number;
  /** The timer mode at saving; "" when none was stored. */
  mode: string;
  /** The subject; "" when none. */
  subject: string;
  /** Day key of the day of saving. */
  day: string;
  /** Moment of saving in milliseconds; null while the server has not filled it in. */
  createdAt: number | null;
}

/** Milliseconds of a stored server time, null for none, undefined for a value that is not a time. */
function momentOf(value: unknown): number | null | undefined {
  if (value === undefined || value === null) return null;
  if (typeof value === 'object') {
    const t = value as { toMillis?: unknown; seconds?: unknown; nanoseconds?: unknown };
    if (typeof t.toMillis === 'function') {
      const ms = (t.toMillis as () => unknown).call(value);
      return typeof ms === 'number' && Number.isFinite(ms) ? ms : undefined;
    }
    if (typeof t.seconds === 'number' && typeof t.nanoseconds === 'number') {
      const ms = t.seconds * 1000 + Math.floor(t.nanoseconds / 1e6);
      return Number.isFinite(ms) ? ms : undefined;
    }
  }
  return undefined;
}

const optionalText = (value: unknown): string | undefined =>
  value === undefined || value === null ? '' : typeof value === 'string' ? value : undefined;

/** The session held by a stored document, or null when a field is missing or of the wrong type. */
export function sessionFromDoc(id: string, data: unknown): SessionRecord | null {
  if (typeof data !== 'object' || data === null) return null;
  const d = data as Record<string, unknown>;
  const seconds = d.seconds;
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds < 0) return null;
  if (!isStoredDayKey(d.day)) return null;
  const mode = optionalText(d.mode);
  const subject = optionalText(d.subject);
  const createdAt = momentOf(d.createdAt);
  if (mode === undefined || subject === undefined || createdAt === undefined) return null;
  return { id, seconds: Math.floor(seconds), mode, subject, day: d.day, createdAt };
}
