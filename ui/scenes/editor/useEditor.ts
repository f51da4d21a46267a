import { useRef, useSyncExternalStore } from 'react';
import type { EditorState, EditorStore } from './editorStore';

/** A slice of the editor state; the caller redraws only when the slice changes (compared item by item). */
export function useEditor<T>(store: EditorStore, select: (s: EditorState) => T): T {
  const last = useRef<{ value: T } | null>(null);
  const read = () => {
    const next = select(store.getSnapshot());
    const prev = last.current?.value;
    if (last.current && (Object.is(prev, next) || sameItems(prev, next))) return last.current.value;
    last.current = { value: next };
    return next;
  };
  return useSyncExternalStore(store.subscribe, read, read);
}

function sameItems(a: unknown, b: unknown): boolean {
  if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
  return a.every((v, i) => Object.is(v, b[i]));
}
