import { useMemo, useState } from 'react';
import { useProfile } from '../../cloud/ProfileContext';
import { KitCopyButton, PageHead, Panel } from '../../pixel/kit';
import { AddFriendPanel } from './AddFriendPanel';
import { useFriendIds, useFriendProfiles } from './hooks';
import { FIRST_PERIOD, PERIODS, leaderboardRows, type Period } from './leaderboard';
import { LeaderboardTable } from './LeaderboardTable';
import './friends.css';

/** "/friends/": the leaderboard of the student and the friends, adding friends, the own username. */
export function FriendsPage() {
  const { profile } = useProfile();
  const uid = profile?.uid ?? null;
  const ids = useFriendIds(uid);
  const [refresh, setRefresh] = useState(0);
  const friends = useFriendProfiles(ids, refresh);
  const [period, setPeriod] = useState<Period>(FIRST_PERIOD);
  // Today's and this week's keys are taken afresh whenever the rows are built.
  const rows = useMemo(
    () => (profile ? leaderboardRows(profile, friends, period, new Date()) : []),
    [profile, friends, period],
  );

  if (!profile) return null;
  return (
    <div className="mb-friends">
      <PageHead
        eyebrow="Leaderboard"
        title="Friends"
        actions={
          <div className="velmo-segmented" role="group" aria-label="Period">
            {PERIODS.map((p) => (
              <button key={p.period} type="button" aria-pressed={period === p.period} onClick={() => setPeriod(p.period)}>
                {p.label}
              </button>
            ))}
          </div>
        }
      />
      <div className="mb-friends-layout">
        <Panel id="mb-board-h" title="Leaderboard">
          <LeaderboardTable rows={rows} profile={profile} />
          {friends.length === 0 && <p className="mb-empty">Add a friend by username to start comparing.</p>}
          <div className="mb-friends-refresh">
            <button type="button" className="velmo-button velmo-button-soft velmo-button-sm" onClick={() => setRefresh((n) => n + 1)}>
              Refresh
            </button>
          </div>
        </Panel>
        <Panel id="mb-add-friend-h" title="Add a friend">
          <AddFriendPanel profile={profile} />
          <hr className="velmo-divider" />
          <p className="mb-own-username">
            <span>Your username: </span>
            <span className="mb-code">@{profile.username}</span>
            <KitCopyButton text={`@${profile.username}`} />
          </p>
        </Panel>
      </div>
    </div>
  );
}
