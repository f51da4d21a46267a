// The files of "Export study history": every saved session as CSV (for
// spreadsheets) and as JSON (for programs), named with the day of export.
import type { SessionRecord } from '../../cloud/sessionRecord';
import { dayKey } from '../../base/time';

export type ExportKind = 'csv' | 'json';

export const CSV_COLUMNS = ['day', 'time', 'seconds', 'mode', 'subject', 'id'] as const;

/** Chronological order: by day, then by moment of saving (none first), then by id. */
export function chronological(sessions: readonly SessionRecord[]): SessionRecord[] {
  return [...sessions].sort(
    (a, b) =>
      (a.day < b.day ? -1 : a.day > b.day ? 1 : 0) ||
      (a.createdAt ?? 0) - (b.createdAt ?? 0) ||
      (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
  );
}

const isoTime = (ms: number | null): string => (ms === null ? '' : new Date(ms).toISOString());

/**
 * One CSV cell. Text that a spreadsheet would run as a formula (starting with
 * =, +, -, @, a tab or a carriage return) gets a leading apostrophe; cells
 * holding a comma, quote or line break are quoted with quotes doubled.
 */
export function csvCell(value: string | number): string {
  let text = String(value);
  if (typeof value === 'string' && /^[=+\-@\t\r]/.test(text)) text = `'${text}`;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The CSV file: a byte-order mark (so spreadsheets read UTF-8), a header row, CRLF line ends. */
export function sessionsCsv(sessions: readonly SessionRecord[]): string {
  const rows = [CSV_COLUMNS.join(',')];
  for (const s of chronological(sessions)) {
    rows.push([s.day, isoTime(s.createdAt), s.seconds, s.mode, s.subject, s.id].map(csvCell).join(','));
  }
  return '\ufeff' + rows.join('\r\n') + '\r\n';
}

export interface ExportedSession {
  day: string;
  time: string | null;
  seconds: number;
  mode: string;
  subject: string;
  id: string;
}

export interface ExportedHistory {
  exportedAt: string;
  sessionCount: number;
  totalSeconds: number;
  sessions: ExportedSession[];
}

export function sessionsJson(sessions: readonly SessionRecord[], now: Date): string {
  const rows = chronological(sessions).map((s) => ({
    day: s.day,
    time: s.createdAt === null ? null : isoTime(s.createdAt),
    seconds: s.seconds,
    mode: s.mode,
    subject: s.subject,
    id: s.id,
  }));
  const history: ExportedHistory = {
    exportedAt: now.toISOString(),
    sessionCount: rows.length,
    totalSeconds: rows.reduce((sum, r) => sum + r.seconds, 0),
    sessions: rows,
  };
  return JSON.stringify(history, null, 2) + '\n';
}

export function exportFileName(kind: ExportKind, now: Date): string {
  return `mossbright-study-history-${dayKey(now)}.${kind}`;
}

export function exportFile(kind: ExportKind, sessions: readonly SessionRecord[], now: Date) {
  return kind === 'csv'
    ? { name: exportFileName(kind, now), type: 'text/csv;charset=utf-8', text: sessionsCsv(sessions) }
    : { name: exportFileName(kind, now), type: 'application/json', text: sessionsJson(sessions, now) };
}
