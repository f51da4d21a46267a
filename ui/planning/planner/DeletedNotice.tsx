import { useEffect, useRef } from 'react';
import type { PlannerTask } from '../../cloud/tasks';

/** How long a deleted task is offered back. */
export const UNDO_MS = 10_000;

/**
 * "Deleted …" with Undo, for the task deleted last. Undo puts the same task
 * back (id, time studied, creation time); the notice goes after UNDO_MS or
 * when it is used. It takes the focus, whose button has just gone with the row.
 */
export function DeletedNotice({
  task,
  onUndo,
  onGone,
}: {
  task: PlannerTask;
  onUndo: (task: PlannerTask) => void;
  onGone: () => void;
}) {
  const undo = useRef<HTMLButtonElement>(null);
  const gone = useRef(onGone);
  gone.current = onGone;
  useEffect(() => {
    undo.current?.focus({ preventScroll: true });
    const timer = setTimeout(() => gone.current(), UNDO_MS);
    return () => clearTimeout(timer);
  }, []);
  return (
    <div className="mb-info mb-deleted" role="status">
      <span className="mb-deleted-text">{`Deleted “${task.title}”.`}</span>
      <button
        ref={undo}
        type="button"
        className="velmo-button velmo-button-soft velmo-button-sm"
        onClick={() => onUndo(task)}
      >
        Undo
      </button>
    </div>
  );
}
