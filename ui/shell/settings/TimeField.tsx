import { useId, useState, type ReactNode } from 'react';
import { KitTimePicker } from '../../pixel/kit';

export interface TimeFieldProps {
  label: string;
  value: string;
  step: number;
  onChange: (time: string) => void;
  children?: ReactNode;
}

/**
 * A labelled time of the day. Text that is no time ("25:99") is refused with
 * a message under the field and never stored: the setting keeps its last
 * good value until the text is one again.
 */
export function TimeField({ label, value, step, onChange, children }: TimeFieldProps) {
  const ids = useId();
  const [problem, setProblem] = useState<string | null>(null);
  return (
    <div className="velmo-field" role="group" aria-labelledby={`${ids}-label`}>
      <span className="velmo-label" id={`${ids}-label`}>
        {label}
      </span>
      <KitTimePicker
        value={value}
        step={step}
        onChange={onChange}
        onProblem={setProblem}
        problemId={problem === null ? undefined : `${ids}-problem`}
      />
      {problem !== null && (
        <p className="mb-error" id={`${ids}-problem`} role="alert">
          {problem}
        </p>
      )}
      {children}
    </div>
  );
}
