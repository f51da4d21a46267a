import { useEffect, useRef, useState, type ReactNode } from 'react';
import { copyText } from './kit';

export interface KitCopyButtonProps {
  text: string;
  label?: string;
}

const COPIED_SHOWN_MS = 2500;

/**
 * A small soft button that copies `text` (and toasts "Copied"). A note beside
 * it says "Copied" for a moment, or that the clipboard refused, so the
 * outcome is visible with or without the kit.
 */
export function KitCopyButton({ text, label = 'Copy' }: KitCopyButtonProps) {
  const [outcome, setOutcome] = useState<'idle' | 'copied' | 'failed'>('idle');
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => void (live.current = false);
  }, []);
  useEffect(() => {
    if (outcome !== 'copied') return;
    const timer = setTimeout(() => setOutcome('idle'), COPIED_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [outcome]);
  // A different text makes the last outcome stale.
  useEffect(() => setOutcome('idle'), [text]);

  const copy = async () => {
    setOutcome('idle');
    const ok = await copyText(text);
    if (live.current) setOutcome(ok ? 'copied' : 'failed');
  };
  return (
    <span className="mb-copy">
      <button type="button" className="velmo-button velmo-button-soft velmo-button-sm" onClick={() => void copy()}>
        {label}
      </button>
      <span className={outcome === 'failed' ? 'mb-copy-note is-error' : 'mb-copy-note'} role="status">
        {outcome === 'copied' ? 'Copied' : outcome === 'failed' ? 'Could not copy. Select the text and copy it yourself.' : ''}
      </span>
    </span>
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
