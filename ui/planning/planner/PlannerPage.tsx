// The planner: search, the add form, open tasks in a chosen order and done tasks.
import { useCallback, useMemo, useState } from 'react';
import { useProfile } from '../../cloud/ProfileContext';
import type { PlannerTask } from '../../cloud/tasks';
import { KitSearchField } from '../../pixel/kit';
import { router } from '../../shell/router';
import { dayKey } from '../../timer/time';
import { useTimerStore } from '../../timer/TimerContext';
import '../planning.css';
import { AddTaskForm } from './AddTaskForm';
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

  if (!profile || !uid) return null;
  const filtering = search.trim() !== '';
  return (
    <div className="mb-planner">
      <header className="mb-page-head">
        <div>
          <div className="velmo-eyebrow">Plan</div>
          <h1 className="mb-title">Planner</h1>
        </div>
        <KitSearchField value={search} onChange={setSearch} placeholder="Search tasks" />
      </header>
      <AddTaskForm uid={uid} today={today} />
      <div className="mb-grid mb-cols-2 mb-planner-lists">
        <section className="mb-panel" aria-labelledby="mb-todo-h">
          <div className="mb-panel-head">
            <h2 className="mb-h" id="mb-todo-h">
              To do ({open.length})
            </h2>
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
          </div>
          {open.length > 0 ? (
            <ul className="mb-list mb-task-list">
              {open.map((t) => (
                <TaskRow key={t.id} uid={uid} task={t} today={today} onStudy={onStudy} />
              ))}
            </ul>
          ) : (
            <p className="mb-empty">
              {filtering ? 'No open task matches your search.' : 'Nothing planned. Add your first task above.'}
            </p>
          )}
        </section>
        <section className="mb-panel" aria-labelledby="mb-done-h">
          <div className="mb-panel-head">
            <h2 className="mb-h" id="mb-done-h">
              Done ({done.length})
            </h2>
          </div>
          {done.length > 0 ? (
            <ul className="mb-list mb-task-list">
              {done.map((t) => (
                <TaskRow key={t.id} uid={uid} task={t} today={today} onStudy={onStudy} />
              ))}
            </ul>
          ) : (
            <p className="mb-empty">Finished tasks show up here.</p>
          )}
        </section>
      </div>
    </div>
  );
}
