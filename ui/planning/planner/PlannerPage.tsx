// The planner: search, the add form, open tasks in a chosen order and done tasks.
import { useCallback, useMemo, useState } from 'react';
import { useProfile } from '../../cloud/ProfileContext';
import { deleteTask, type PlannerTask } from '../../cloud/tasks';
import { KitSearchField } from '../../pixel/kit';
import { router } from '../../base/router';
import { dayKey } from '../../base/time';
import { useTimerStore } from '../../timer/TimerContext';
import { PageHead, Panel } from '../layout';
import '../planning.css';
import { AddTaskForm } from './AddTaskForm';
import { DeletedNotice } from './DeletedNotice';
import { doneTasks, matchingTasks, openTasks, type TaskOrder } from './plannerLists';
import { TaskRow } from './TaskRow';
import { useTasks } from './useTasks';

const ORDERS: { order: TaskOrder; label: string }[] = [
  { order: 'new', label: 'Newest' },
  { order: 'due', label: 'Due date' },
];

export function PlannerPage() {
  const { profile } = useProfile();
  const uid = profile?.uid ?? null;
  const tasks = useTasks(uid);
  const timer = useTimerStore();
  const [search, setSearch] = useState('');
  const [order, setOrder] = useState<TaskOrder>('new');
  /** The task deleted last, offered back until the notice goes. */
  const [deleted, setDeleted] = useState<PlannerTask | null>(null);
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
      void deleteTask(uid, task.id);
      setDeleted(task);
    },
    [uid],
  );

  if (!profile || !uid) return null;
  const filtering = search.trim() !== '';
  const rows = (list: PlannerTask[]) => (
    <ul className="mb-list mb-task-list">
      {list.map((t) => (
        <TaskRow key={t.id} uid={uid} task={t} today={today} onStudy={onStudy} onDelete={onDelete} />
      ))}
    </ul>
  );
  return (
    <div className="mb-planner">
      <PageHead eyebrow="Plan" title="Planner">
        <KitSearchField value={search} onChange={setSearch} placeholder="Search tasks" />
      </PageHead>
      <AddTaskForm uid={uid} today={today} />
      {deleted && <DeletedNotice key={deleted.id} uid={uid} task={deleted} onGone={() => setDeleted(null)} />}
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
