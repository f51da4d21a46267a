import { memo, useState } from 'react';
import { renameTask, setTaskDone, type PlannerTask } from '../../cloud/tasks';
import { useListenOnElement } from '../../pixel/kit';
import { durationText } from '../../base/time';
import { dueBadge, renamedTitle } from './plannerLists';
import type { FollowTaskWrite, TaskNote } from './useTaskNotes';

const EDIT_EVENTS = ['velmo:edit-change'];

/**
 * The title, editable in place by the kit. It is keyed on the title by its
 * row, so a new title brings a fresh element for the kit to take over.
 */
function TaskTitle({ uid, task, follow }: { uid: string; task: PlannerTask; follow: FollowTaskWrite }) {
  const [el, setEl] = useState<HTMLSpanElement | null>(null);
  useListenOnElement(el, EDIT_EVENTS, (event) => {
    const title = renamedTitle((event as CustomEvent).detail, el?.textContent ?? '', task.title);
    // A refused name springs back; the note says which name it was.
    if (title !== null) follow(task.id, `rename the task to \u201c${title}\u201d`, renameTask(uid, task.id, title));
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
  follow: FollowTaskWrite;
  /** What the task's last change came to, when it was not simply saved. */
  note: TaskNote | undefined;
}

export const TaskRow = memo(function TaskRow({ uid, task, today, onStudy, onDelete, follow, note }: TaskRowProps) {
  const badge = dueBadge(task, today);
  return (
    <li className={`mb-row mb-task${task.done ? ' done' : ''}`}>
      <input
        type="checkbox"
        className="velmo-checkbox velmo-checkbox-primary"
        checked={task.done}
        aria-label={`Mark ${task.title} done`}
        onChange={(e) => {
          const done = e.target.checked;
          follow(task.id, `mark \u201c${task.title}\u201d ${done ? 'done' : 'not done'}`, setTaskDone(uid, task.id, done));
        }}
      />
      <div className="grow">
        <span className="mb-task-title">
          <TaskTitle key={task.title} uid={uid} task={task} follow={follow} />
        </span>
        <div className="mb-task-meta velmo-small">
          {durationText(task.spentSeconds)} studied
          {task.estMin !== 0 && ` · est. ${task.estMin}m`}{' '}
          {badge && <span className={`velmo-badge velmo-badge-soft velmo-badge-${badge.tone}`}>{badge.text}</span>}
        </div>
        {note && (
          <p className={`mb-task-note ${note.failed ? 'mb-error' : 'mb-info'}`} role={note.failed ? 'alert' : 'status'}>
            {note.text}
          </p>
        )}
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
