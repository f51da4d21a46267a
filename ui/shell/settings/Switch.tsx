import type { ReactNode } from 'react';

export interface SwitchProps {
  checked: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
  /** The kit's glass switch instead of the plain one. */
  glass?: boolean;
  children: ReactNode;
}

/** A labelled on/off switch (a checkbox with the switch role). */
export function Switch({ checked, disabled, onChange, glass, children }: SwitchProps) {
  return (
    <label className={`velmo-check mb-set-switch${disabled ? ' is-disabled' : ''}`}>
      <input
        type="checkbox"
        role="switch"
        className={glass ? 'velmo-glass-switch' : 'velmo-switch'}
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span>{children}</span>
    </label>
  );
}
