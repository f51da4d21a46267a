// The student's planner tasks: one live list and five writes. The writes go
// through Firestore's queue, so the list shows them at once and offline they
// wait for the network; the planner follows each (ui/cloud/writes.ts) to say
// when one is late or refused (the list then springs back to the stored truth).
import {
  addDoc,
  collection,
  deleteDoc,
  doc,
  onSnapshot,
  orderBy,
  query,
  setDoc,
  updateDoc,
  type DocumentData,
} from 'firebase/firestore';
import { getCloud } from './firebase';
import { cutTitle, isStoredDayKey } from './storedFields';

export { TASK_TITLE_MAX, cutTitle } from './storedFields';

/** A planner task read into memory: its id beside its fields. */
export interface PlannerTask {
  id: string;
  title: string;
  done: boolean;
  spentSeconds: number;
  estMin: number;
  /** Day key, or "" when the task has no due date. */
  due: string;
  /** Client time of creation in milliseconds; 0 when unknown. */
  createdAt: number;
}

const finiteOr0 = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** Reads a stored task defensively: a field of the wrong type takes its empty value. */
export function taskFromDoc(id: string, data: DocumentData | undefined): PlannerTask {
  const d = data ?? {};
  return {
    id,
    title: typeof d.title === 'string' ? cutTitle(d.title) : '',
    done: d.done === true,
    spentSeconds: Math.max(0, finiteOr0(d.spentSeconds)),
    estMin: Math.max(0, finiteOr0(d.estMin)),
    due: isStoredDayKey(d.due) ? d.due : '',
    createdAt: finiteOr0(d.createdAt),
  };
}

const tasksOf = (uid: string) => {
  const cloud = getCloud();
  return cloud ? collection(cloud.db, 'users', uid, 'tasks') : null;
};

/**
 * Delivers the student's tasks, newest first, on every change; returns the
 * unsubscribe. Without a uid (or a cloud) nothing is opened. A failing
 * listener stops silently and the caller keeps what it had.
 */
export function watchTasks(uid: string | null | undefined, onTasks: (tasks: PlannerTask[]) => void): () => void {
  const tasks = uid ? tasksOf(uid) : null;
  if (!tasks) return () => {};
  return onSnapshot(
    query(tasks, orderBy('createdAt', 'desc')),
    (snap) => onTasks(snap.docs.map((d) => taskFromDoc(d.id, d.data()))),
    () => {},
  );
}

/** The write as a promise of nothing; one that throws before starting rejects instead. */
function started(write: () => Promise<unknown>): Promise<void> {
  try {
    return write().then(() => undefined);
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Adds an open task; an estimate of none, 0 or not a number is stored as 0, no due date as "". */
export function addTask(uid: string, title: string, estimate: number | null, due: string | null): Promise<void> {
  const tasks = tasksOf(uid);
  const text = cutTitle(title.trim());
  if (!tasks || !text) return Promise.resolve();
  const estMin = estimate !== null && Number.isFinite(estimate) && estimate > 0 ? Math.round(estimate) : 0;
  return started(() =>
    addDoc(tasks, {
      title: text,
      done: false,
      spentSeconds: 0,
      estMin,
      due: due && isStoredDayKey(due) ? due : '',
      createdAt: Date.now(),
    }),
  );
}

export function renameTask(uid: string, id: string, title: string): Promise<void> {
  const tasks = tasksOf(uid);
  const text = cutTitle(title.trim());
  if (!tasks || !id || !text) return Promise.resolve();
  return started(() => updateDoc(doc(tasks, id), { title: text }));
}

export function setTaskDone(uid: string, id: string, done: boolean): Promise<void> {
  const tasks = tasksOf(uid);
  if (!tasks || !id) return Promise.resolve();
  return started(() => updateDoc(doc(tasks, id), { done }));
}

export function deleteTask(uid: string, id: string): Promise<void> {
  const tasks = tasksOf(uid);
  if (!tasks || !id) return Promise.resolve();
  return started(() => deleteDoc(doc(tasks, id)));
}

/**
 * Puts a deleted task back as it was: the same id, title, state, time, estimate,
 * due date and creation time, so it returns to its place in the lists.
 */
export function restoreTask(uid: string, task: PlannerTask): Promise<void> {
  const tasks = tasksOf(uid);
  if (!tasks || !task.id) return Promise.resolve();
  const { id, ...fields } = task;
  return started(() => setDoc(doc(tasks, id), fields));
}
