import { useEffect, useRef } from 'react';

/** Subscribes `handler` to each named event on `element`; returns the unsubscribe. */
export function listenOnElement(
  element: EventTarget,
  names: readonly string[],
  handler: (event: Event) => void,
): () => void {
  for (const name of names) element.addEventListener(name, handler);
  return () => {
    for (const name of names) element.removeEventListener(name, handler);
  };
}

/**
 * The React form: always calls the latest handler given, re-subscribes only
 * when the element or the list of names changes, and lets go when the
 * element goes away.
 */
export function useListenOnElement(
  element: EventTarget | null,
  names: readonly string[],
  handler: (event: Event) => void,
): void {
  const latest = useRef(handler);
  latest.current = handler;
  const key = names.join('\n');
  useEffect(() => {
    if (!element) return undefined;
    return listenOnElement(element, key ? key.split('\n') : [], (event) => latest.current(event));
  }, [element, key]);
}
