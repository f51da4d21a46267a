import { useSyncExternalStore } from 'react';
import type { NoticeDisplay } from './notices';

/** The shell's own toast, shown when the kit could not show the notice. A click clears it. */
export function NoticeToast({ display }: { display: NoticeDisplay }) {
  const text = useSyncExternalStore(display.subscribe, display.getSnapshot, display.getSnapshot);
  if (text === null) return null;
  return (
    <div className="mb-toast" role="status" onClick={display.dismiss}>
      {text}
    </div>
  );
}
