import { memo } from 'react';
import { useTimerSlice } from '../useTimerSlice';

/** The timer's latest notices, newest first; nothing while the log is empty. */
export const RecentActivity = memo(function RecentActivity() {
  const log = useTimerSlice((s) => s.log);
  if (log.length === 0) return null;
  return (
    <section className="mb-panel" aria-labelledby="mb-recent-h">
      <h2 className="mb-h" id="mb-recent-h">
        Recent activity
      </h2>
      {/* The kit's look without its stacking script: stacked entries of two
          lines overlapped, and every entry is meant to be read. */}
      <div className="velmo-glass-notifs mb-recent" role="list" aria-labelledby="mb-recent-h">
        {log.map((entry) => (
          <div key={entry.id} className="velmo-glass-notif" role="listitem">
            <span aria-hidden="true">✨</span>
            <div>
              <b>Mossbright</b>
              <div>{entry.text}</div>
            </div>
          </div>
        ))}
      </div>
    </section>
  );
});
