// The planner's lists and row texts, as pure functions of the tasks, the
// search text, the sort order and today's day key.
import { cutTitle, type PlannerTask } from '../../cloud/tasks';

export type TaskOrder = 'new' | 'due';

/** Tasks whose title contains the trimmed, lower-cased search text (all for an empty search). */
export function matchingTasks(tasks: readonly PlannerTask[], search: string): PlannerTask[] {
  const filter = search.trim().toLowerCase();
  return filter ? tasks.filter((t) => t.title.toLowerCase().includes(filter)) : [...tasks];
}

const NO_DUE = '9999';

/** Open tasks: as listed (newest first) or by due date, undated last, equal dates keeping the list order. */
export function openTasks(matching: readonly PlannerTask[], order: TaskOrder): PlannerTask[] {
  const open = matching.filter((t) => !t.done);
  if (order === 'new') return open;
  const key = (t: PlannerTask) => t.due || NO_DUE;
  return open.sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
}

export function doneTasks(matching: readonly PlannerTask[]): PlannerTask[] {
  return matching.filter((t) => t.done);
}

export interface DueBadge {
  text: string;
  tone: 'error' | 'warning' | 'info';
}

/** The due badge of an open task with a due date; none for done or undated tasks. */
export function dueBadge(task: PlannerTask, today: string): DueBadge | null {
  if (task.done || !task.due) return null;
  if (task.due < today) return { text: `overdue ${task.due}`, tone: 'error' };
  if (task.due === today) return { text: 'due today ', tone: 'warning' };
  return { text: `due ${task.due}`, tone: 'info' };
}

/**
 * The title a rename asks for, from the kit's edit event: the detail when it is
 * text, else its `value`, else the element's text; trimmed and cut. Null when
 * nothing should be written (blank, or the same as now).
 */
export function renamedTitle(detail: unknown, elementText: string, current: string): string | null {
  const raw =
    typeof detail === 'string'
      ? detail
      : typeof detail === 'object' && detail !== null && typeof (detail as { value?: unknown }).value === 'string'
        ? (detail as { value: string }).value
        : elementText;
  const title = cutTitle(raw.trim());
  return title && title !== current ? title : null;
}

/** The estimate field's minutes; empty, zero or not a number mean none. */
export function estimateFrom(raw: string): number | null {
  const n = Number(raw.trim());
  return raw.trim() && Number.isFinite(n) && n > 0 ? n : null;
}
