import { memo } from 'react';
import { useNotices } from '../../base/NoticeContext';
import { Panel } from '../../pixel/kit';

/** The latest notices, newest first; nothing while the log is empty. */
export const RecentActivity = memo(function RecentActivity() {
  const { log } = useNotices();
  if (log.length === 0) return null;
  return (
    <Panel id="mb-recent-h" title="Recent activity">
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
    </Panel>
  );
});
