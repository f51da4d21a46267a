import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { addTask, TASK_TITLE_MAX } from '../../cloud/tasks';
import { followWrite, lateText } from '../../cloud/writes';
import { KitDatePicker, KitNumberInput } from '../../pixel/kit';
import { estimateFrom } from './plannerLists';

/** The add panel: title, estimated minutes and due date (today or later). */
export const BLANK_TITLE_MESSAGE = 'Type what you need to study first.';

export function AddTaskForm({ uid, today }: { uid: string; today: string }) {
  const [title, setTitle] = useState('');
  const [estimate, setEstimate] = useState('');
  const [due, setDue] = useState('');
  const [pickerKey, setPickerKey] = useState(0);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  /** What the last add came to when it was not simply saved: late (queued offline) or failed. */
  const [outcome, setOutcome] = useState<{ failed: boolean; text: string } | null>(null);
  const errorId = useId();
  const following = useRef(new Set<() => void>());
  useEffect(() => {
    const all = following.current;
    return () => all.forEach((stop) => stop());
  }, []);

  function clearForm() {
    setTitle('');
    setEstimate('');
    setDue('');
    // The kit's picker keeps its own text; a fresh one starts empty.
    setPickerKey((k) => k + 1);
  }

  function submit(e: FormEvent) {
    e.preventDefault();
    const text = title.trim();
    if (!text) {
      setError(BLANK_TITLE_MESSAGE);
      return;
    }
    if (due && due < today) {
      setError('Pick today or a later day as the due date.');
      return;
    }
    setError('');
    setOutcome(null);
    setBusy(true);
    // The form keeps what was typed until the cloud has the task. Offline the
    // task waits in the queue (and shows in the list): the form empties and
    // says so. A refused task leaves the form as it was, to try again.
    let cleared = false;
    const stop = followWrite(addTask(uid, text, estimateFrom(estimate), due || null), 'add the task', {
      saved: () => {
        following.current.delete(stop);
        setBusy(false);
        if (!cleared) clearForm();
        setOutcome((o) => (o && !o.failed ? null : o));
      },
      late: () => {
        cleared = true;
        setBusy(false);
        clearForm();
        setOutcome({ failed: false, text: lateText(`\u201c${text}\u201d`) });
      },
      failed: (message) => {
        following.current.delete(stop);
        setBusy(false);
        // Already emptied while it waited: the title comes back unless another was typed.
        if (cleared) setTitle((current) => current || text);
        setOutcome({ failed: true, text: message });
      },
    });
    following.current.add(stop);
  }

  return (
    <section className="mb-panel mb-add" aria-label="Add a task">
      <form className="mb-add-form" onSubmit={submit} noValidate>
        <input
          className="velmo-input mb-add-title"
          type="text"
          required
          maxLength={TASK_TITLE_MAX}
          placeholder="What do you need to study today?"
          aria-label="Task title"
          aria-invalid={error === BLANK_TITLE_MESSAGE || undefined}
          aria-describedby={error ? errorId : undefined}
          value={title}
          onChange={(e) => {
            setTitle(e.target.value);
            if (error === BLANK_TITLE_MESSAGE) setError('');
          }}
        />
        <div className="mb-add-num">
          <KitNumberInput value={estimate} min={5} step={5} placeholder="Est. min" label="Estimated minutes" onChange={setEstimate} />
        </div>
        <div className="mb-add-date">
          <KitDatePicker
            key={pickerKey}
            min={today}
            placeholder="Due date"
            onChange={(d) => {
              setDue(d);
              setError('');
            }}
          />
        </div>
        <button type="submit" className="velmo-button velmo-button-primary" disabled={busy}>
          Add task
        </button>
      </form>
      {error && (
        <p className="mb-error" id={errorId} role="alert">
          {error}
        </p>
      )}
      {outcome && (
        <p className={outcome.failed ? 'mb-error' : 'mb-info'} role={outcome.failed ? 'alert' : 'status'}>
          {outcome.text}
        </p>
      )}
    </section>
  );
}
