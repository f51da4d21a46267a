import { useSyncExternalStore } from 'react';
import type { NoticeDisplay } from './notices';

/** The shell's own toast, shown when the kit could not show the notice; its look follows the kind. A click clears it. */
export function NoticeToast({ display }: { display: NoticeDisplay }) {
  const notice = useSyncExternalStore(display.subscribe, display.getSnapshot, display.getSnapshot);
  if (notice === null) return null;
  return (
    <div className={`mb-toast mb-toast-${notice.kind}`} role="status" onClick={display.dismiss}>
      {notice.text}
    </div>
  );
}
