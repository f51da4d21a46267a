import { useEffect, useRef, useState, type ReactNode } from 'react';
import { copyText } from './kit';

export interface KitCopyButtonProps {
  text: string;
  label?: string;
}

/** A small soft button that copies `text` (and toasts "Copied"). */
export function KitCopyButton({ text, label = 'Copy' }: KitCopyButtonProps) {
  return (
    <button type="button" className="velmo-button velmo-button-soft velmo-button-sm" onClick={() => void copyText(text)}>
      {label}
    </button>
  );
}

/** Gives the wrapped input (one with a maximum length) the kit's character counter. */
export function KitCounter({ children }: { children: ReactNode }) {
  return (
    <div className="velmo-counter" data-velmo-counter="">
      {children}
    </div>
  );
}

export interface KitSearchFieldProps {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
}

/** A glass search field with a clear button. */
export function KitSearchField({ value, onChange, placeholder }: KitSearchFieldProps) {
  return (
    <div className="velmo-glass-search" data-velmo-glass-search="">
      <span aria-hidden="true">⌕</span>
      <input
        type="text"
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        onChange={(e) => onChange(e.target.value)}
      />
      <button type="button" aria-label="Clear" onClick={() => onChange('')}>
        ✕
      </button>
    </div>
  );
}

export interface KitNumberInputProps {
  value: number | string;
  min?: number;
  max?: number;
  step?: number;
  placeholder?: string;
  label: string;
  onChange: (raw: string) => void;
}

/**
 * A number field with the kit's steppers; reports the raw text of every
 * change. While the field has focus it shows what is typed; the value from
 * the caller (possibly clamped) shows again once focus leaves.
 */
export function KitNumberInput({ value, min, max, step = 1, placeholder, label, onChange }: KitNumberInputProps) {
  const [draft, setDraft] = useState(String(value));
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (document.activeElement !== input.current) setDraft(String(value));
  }, [value]);
  return (
    <div className="velmo-number velmo-number-primary" data-velmo-number="">
      <input
        ref={input}
        type="number"
        className="velmo-input"
        value={draft}
        min={min}
        max={max}
        step={step}
        placeholder={placeholder}
        aria-label={label}
        onChange={(e) => {
          setDraft(e.target.value);
          onChange(e.target.value);
        }}
        onBlur={() => setDraft(String(value))}
      />
    </div>
  );
}
