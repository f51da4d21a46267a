import { useId, useState, type FormEvent } from 'react';
import { addTask, TASK_TITLE_MAX } from '../../cloud/tasks';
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
  const errorId = useId();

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
    void addTask(uid, text, estimateFrom(estimate), due || null);
    setTitle('');
    setEstimate('');
    setDue('');
    setError('');
    // The kit's picker keeps its own text; a fresh one starts empty.
    setPickerKey((k) => k + 1);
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
        <button type="submit" className="velmo-button velmo-button-primary">
          Add task
        </button>
      </form>
      {error && (
        <p className="mb-error" id={errorId} role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
