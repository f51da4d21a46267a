// Reads of the student's saved sessions: the recent window the statistics
// screen draws from, and every session ever saved, page by page, for export.
import {
  collection,
  documentId,
  getDocs,
  limit,
  orderBy,
  query,
  startAfter,
  where,
  type QueryConstraint,
  type QueryDocumentSnapshot,
} from 'firebase/firestore';
import { requireCloud } from './firebase';
import { sessionFromDoc, type SessionRecord } from './sessionRecord';

export type { SessionRecord } from './sessionRecord';

const sessionsOf = (uid: string) => collection(requireCloud().db, 'users', uid, 'sessions');

/** Sessions whose day is `fromDay` or later; documents that hold no usable session are left out. */
export async function readSessionsSince(uid: string, fromDay: string): Promise<SessionRecord[]> {
  const snap = await getDocs(query(sessionsOf(uid), where('day', '>=', fromDay)));
  const out: SessionRecord[] = [];
  for (const d of snap.docs) {
    const s = sessionFromDoc(d.id, d.data());
    if (s) out.push(s);
  }
  return out;
}

export const EXPORT_PAGE_SIZE = 500;

export interface AllSessions {
  sessions: SessionRecord[];
  /** Documents read that held no usable session. */
  skipped: number;
}

/**
 * Every saved session, read in pages of `pageSize` in document-id order so
 * that no page is held twice and a large history never arrives in one answer.
 * `onProgress` hears the number of documents read after each page;
 * `isCancelled` is asked between pages.
 */
export async function readAllSessions(
  uid: string,
  onProgress: (read: number) => void = () => {},
  options: { pageSize?: number; isCancelled?: () => boolean } = {},
): Promise<AllSessions> {
  const pageSize = Math.max(1, Math.floor(options.pageSize ?? EXPORT_PAGE_SIZE));
  const sessions: SessionRecord[] = [];
  let skipped = 0;
  let read = 0;
  let after: QueryDocumentSnapshot | null = null;
  for (;;) {
    const constraints: QueryConstraint[] = [orderBy(documentId()), limit(pageSize)];
    if (after) constraints.splice(1, 0, startAfter(after));
    const page = await getDocs(query(sessionsOf(uid), ...constraints));
    for (const d of page.docs) {
      const s = sessionFromDoc(d.id, d.data());
      if (s) sessions.push(s);
      else skipped++;
    }
    read += page.size;
    onProgress(read);
    if (page.size < pageSize || options.isCancelled?.()) break;
    after = page.docs[page.docs.length - 1] ?? null;
  }
  return { sessions, skipped };
}
