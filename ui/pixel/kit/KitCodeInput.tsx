import { useState } from 'react';
import { codeFromParts } from './formats';
import { useListenOnElement } from './listen';
import { useKitUpgradeProbe } from './probe';

export interface KitCodeInputProps {
  length?: number;
  onChange: (code: string) => void;
}

const EVENTS = ['input', 'velmo:otp-complete'];

/** One box per character when the kit draws them; otherwise one upper-casing text field. */
export function KitCodeInput({ length = 6, onChange }: KitCodeInputProps) {
  const [wrap, setWrap] = useState<HTMLDivElement | null>(null);
  const [typed, setTyped] = useState('');
  const upgraded = useKitUpgradeProbe(wrap);
  useListenOnElement(wrap, EVENTS, () => {
    if (!wrap) return;
    const parts = Array.from(wrap.querySelectorAll('input'), (input) => input.value);
    onChange(codeFromParts(parts, length));
  });

  if (upgraded === false) {
    return (
      <input
        type="text"
        className="velmo-input"
        placeholder={'A'.repeat(length)}
        maxLength={length}
        autoComplete="off"
        spellCheck={false}
        value={typed}
        onChange={(e) => {
          const code = codeFromParts([e.target.value], length);
          setTyped(code);
          onChange(code);
        }}
      />
    );
  }
  return (
    <div
      ref={setWrap}
      className="velmo-otp velmo-otp-primary"
      data-velmo-otp=""
      data-length={length}
      data-type="text"
    />
  );
}
