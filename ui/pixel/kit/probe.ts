import { useEffect, useRef, useState } from 'react';

export const KIT_UPGRADE_DELAY_MS = 900;

/** null while undecided; then whether the kit drew into the element. */
export type UpgradeState = boolean | null;

/**
 * After `delay` ms tells whether the kit has drawn into `element` (it has at
 * least one child element). Returns a function that cancels the wait.
 */
export function kitUpgradeProbe(
  element: Element,
  delay: number,
  onDecided: (upgraded: boolean) => void,
): () => void {
  const timer = setTimeout(() => onDecided(element.childElementCount > 0), delay);
  return () => clearTimeout(timer);
}

/**
 * The probe for a React element: undecided until `delay` has passed after the
 * element appeared; the timer goes away with the element. Once decided the
 * answer stays, even after the element is replaced by a fallback.
 */
export function useKitUpgradeProbe(element: Element | null, delay = KIT_UPGRADE_DELAY_MS): UpgradeState {
  const [state, setState] = useState<UpgradeState>(null);
  const decided = useRef(false);
  useEffect(() => {
    if (!element || decided.current) return undefined;
    return kitUpgradeProbe(element, delay, (upgraded) => {
      decided.current = true;
      setState(upgraded);
    });
  }, [element, delay]);
  return state;
}
