// Recently used subjects, most recent first, for the home screen's chips.
import { readStoredJson, writeStored, type KeyValueStorage } from '../../base/storage';

export const SUBJECTS_KEY = 'mb.subjects';
export const MAX_SUBJECTS = 8;

export function recentSubjects(storage?: KeyValueStorage | null): string[] {
  const stored = readStoredJson(SUBJECTS_KEY, storage);
  if (!Array.isArray(stored)) return [];
  return stored.filter((s): s is string => typeof s === 'string').slice(0, MAX_SUBJECTS);
}

/** Puts the subject first; an entry equal to it without regard to case is replaced. */
export function rememberSubject(text: string, storage?: KeyValueStorage | null): void {
  const subject = typeof text === 'string' ? text.trim() : '';
  if (!subject) return;
  const folded = subject.toLowerCase();
  const rest = recentSubjects(storage).filter((s) => s.toLowerCase() !== folded);
  writeStored(SUBJECTS_KEY, JSON.stringify([subject, ...rest].slice(0, MAX_SUBJECTS)), storage);
}
