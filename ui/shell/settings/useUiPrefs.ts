import { useCallback, useRef, useState } from 'react';
import { applyUiPrefs, loadUiPrefs, saveUiPrefs, type UiPrefs } from '../prefs';

/** The screen's UI preferences: a change is laid over them, kept, stored and applied at once. */
export function useUiPrefs(): [UiPrefs, (fields: Partial<UiPrefs>) => void] {
  const [prefs, setPrefs] = useState(loadUiPrefs);
  const current = useRef(prefs);
  const change = useCallback((fields: Partial<UiPrefs>) => {
    const next = { ...current.current, ...fields };
    current.current = next;
    setPrefs(next);
    saveUiPrefs(next);
    applyUiPrefs(next);
  }, []);
  return [prefs, change];
}
