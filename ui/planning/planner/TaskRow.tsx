import { memo, useState } from 'react';
import { renameTask, setTaskDone, type PlannerTask } from '../../cloud/tasks';
import { useListenOnElement } from '../../pixel/kit';
import { durationText } from '../../base/time';
import { dueBadge, renamedTitle } from './plannerLists';

const EDIT_EVENTS = ['velmo:edit-change'];

/**
 * The title, editable in place by the kit. It is keyed on the title by its
 * row, so a new title brings a fresh element for the kit to take over.
 */
function TaskTitle({ uid, task }: { uid: string; task: PlannerTask }) {
  const [el, setEl] = useState<HTMLSpanElement | null>(null);
  useListenOnElement(el, EDIT_EVENTS, (event) => {
    const title = renamedTitle((event as CustomEvent).detail, el?.textContent ?? '', task.title);
    if (title !== null) void renameTask(uid, task.id, title);
  });
  return (
    <span ref={setEl} className="mb-task-name" data-velmo-edit="" title="Click to rename">
      {task.title}
    </span>
  );
}

export interface TaskRowProps {
  uid: string;
  task: PlannerTask;
  today: string;
  onStudy: (task: PlannerTask) => void;
  onDelete: (task: PlannerTask) => void;
}

export const TaskRow = memo(function TaskRow({ uid, task, today, onStudy, onDelete }: TaskRowProps) {
  const badge = dueBadge(task, today);
  return (
    <li className={`mb-row mb-task${task.done ? ' done' : ''}`}>
      <input
        type="checkbox"
        className="velmo-checkbox velmo-checkbox-primary"
        checked={task.done}
        aria-label={`Mark ${task.title} done`}
        onChange={(e) => void setTaskDone(uid, task.id, e.target.checked)}
      />
      <div className="grow">
        <span className="mb-task-title">
          <TaskTitle key={task.title} uid={uid} task={task} />
        </span>
        <div className="mb-task-meta velmo-small">
          {durationText(task.spentSeconds)} studied
          {task.estMin !== 0 && ` · est. ${task.estMin}m`}{' '}
          {badge && <span className={`velmo-badge velmo-badge-soft velmo-badge-${badge.tone}`}>{badge.text}</span>}
        </div>
      </div>
      {!task.done && (
        <button type="button" className="velmo-button velmo-button-outline velmo-button-sm" onClick={() => onStudy(task)}>
          Study this
        </button>
      )}
      <button
        type="button"
        className="velmo-button velmo-button-ghost velmo-button-sm mb-task-delete"
        aria-label="Delete task"
        title="Delete task"
        onClick={() => onDelete(task)}
      >
        ✕
      </button>
    </li>
  );
});
