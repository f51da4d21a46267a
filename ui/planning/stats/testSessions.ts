// Small session fixtures for the statistics and export tests.
import type { SessionRecord } from '../../cloud/sessionRecord';

let next = 0;

export function session(day: string, seconds: number, extra: Partial<SessionRecord> = {}): SessionRecord {
  return { id: `s${next++}`, seconds, mode: 'focus', subject: '', day, createdAt: null, ...extra };
}

/** A local moment; months count from 1. */
export function at(y: number, m: number, d: number, h = 12, min = 0): Date {
  return new Date(y, m - 1, d, h, min);
}
