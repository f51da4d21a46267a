// The planner: search, the add form, open tasks in a chosen order and done tasks.
import { useCallback, useMemo, useState } from 'react';
import { useProfile } from '../../cloud/ProfileContext';
import { deleteTask, restoreTask, type PlannerTask } from '../../cloud/tasks';
import { KitSearchField, PageHead, Panel } from '../../pixel/kit';
import { router } from '../../base/router';
import { dayKey } from '../../base/time';
import { useTimerStore } from '../../timer/TimerContext';
import '../planning.css';
import { AddTaskForm } from './AddTaskForm';
import { DeletedNotice } from './DeletedNotice';
import { doneTasks, matchingTasks, openTasks, type TaskOrder } from './plannerLists';
import { TaskRow } from './TaskRow';
import { useTaskNotes, type TaskNote } from './useTaskNotes';
import { useTasks } from './useTasks';

const ORDERS: { order: TaskOrder; label: string }[] = [
  { order: 'new', label: 'Newest' },
  { order: 'due', label: 'Due date' },
];

/** The notes of tasks not in the list: a delete waiting offline, a task that could not be brought back. */
function OffListNotes({ notes, tasks }: { notes: ReadonlyMap<string, TaskNote>; tasks: readonly PlannerTask[] }) {
  const shown = [...notes].filter(([id]) => !tasks.some((t) => t.id === id));
  if (shown.length === 0) return null;
  return (
    <div className="velmo-stack velmo-gap-2">
      {shown.map(([id, note]) => (
        <p key={id} className={note.failed ? 'mb-error' : 'mb-info'} role={note.failed ? 'alert' : 'status'}>
          {note.text}
        </p>
      ))}
    </div>
  );
}

export function PlannerPage() {
  const { profile } = useProfile();
  const uid = profile?.uid ?? null;
  const tasks = useTasks(uid);
  const timer = useTimerStore();
  const [search, setSearch] = useState('');
  const [order, setOrder] = useState<TaskOrder>('new');
  /** The task deleted last, offered back until the notice goes. */
  const [deleted, setDeleted] = useState<PlannerTask | null>(null);
  const { notes, follow } = useTaskNotes();
  const today = dayKey();

  const matching = useMemo(() => matchingTasks(tasks, search), [tasks, search]);
  const open = useMemo(() => openTasks(matching, order), [matching, order]);
  const done = useMemo(() => doneTasks(matching), [matching]);
  const onStudy = useCallback(
    (task: PlannerTask) => {
      timer.setTaskId(task.id);
      timer.setSubject(task.title);
      router.navigate('/');
    },
    [timer],
  );
  const onDelete = useCallback(
    (task: PlannerTask) => {
      if (!uid) return;
      // A refused delete brings the row back, with the note on it.
      follow(task.id, `delete \u201c${task.title}\u201d`, deleteTask(uid, task.id));
      setDeleted(task);
    },
    [uid, follow],
  );
  const onUndo = useCallback(
    (task: PlannerTask) => {
      if (!uid) return;
      follow(task.id, `bring back \u201c${task.title}\u201d`, restoreTask(uid, task));
      setDeleted(null);
    },
    [uid, follow],
  );

  if (!profile || !uid) return null;
  const filtering = search.trim() !== '';
  const rows = (list: PlannerTask[]) => (
    <ul className="mb-list mb-task-list">
      {list.map((t) => (
        <TaskRow key={t.id} uid={uid} task={t} today={today} onStudy={onStudy} onDelete={onDelete} follow={follow} note={notes.get(t.id)} />
      ))}
    </ul>
  );
  return (
    <div className="mb-planner">
      <PageHead
        eyebrow="Plan"
        title="Planner"
        actions={<KitSearchField value={search} onChange={setSearch} placeholder="Search tasks" />}
      />
      <AddTaskForm uid={uid} today={today} />
      {deleted && <DeletedNotice key={deleted.id} task={deleted} onUndo={onUndo} onGone={() => setDeleted(null)} />}
      <OffListNotes notes={notes} tasks={tasks} />
      <div className="mb-grid mb-cols-2 mb-planner-lists">
        <Panel
          id="mb-todo-h"
          title={`To do (${open.length})`}
          actions={
            <div className="velmo-toggle-group" role="group" aria-label="Sort tasks">
              {ORDERS.map((o) => (
                <button
                  key={o.order}
                  type="button"
                  className="velmo-toggle"
                  aria-pressed={order === o.order}
                  onClick={() => setOrder(o.order)}
                >
                  {o.label}
                </button>
              ))}
            </div>
          }
        >
          {open.length > 0 ? (
            rows(open)
          ) : (
            <p className="mb-empty">
              {filtering ? 'No open task matches your search.' : 'Nothing planned. Add your first task above.'}
            </p>
          )}
        </Panel>
        <Panel id="mb-done-h" title={`Done (${done.length})`}>
          {done.length > 0 ? rows(done) : <p className="mb-empty">Finished tasks show up here.</p>}
        </Panel>
      </div>
    </div>
  );
}
