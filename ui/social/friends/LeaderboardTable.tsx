import { memo, useState } from 'react';
import { removeFriend } from '../../cloud/friends';
import type { UserProfile } from '../../cloud/types';
import { failureText } from '../../cloud/writes';
import { PixelAvatar } from '../../pixel/avatar';
import { currentStreak, durationText, levelInfo } from '../../base/time';
import { placeFor } from '../places';
import type { LeaderboardRow } from './leaderboard';

/** The board: place, student, level, streak, time, and removal on every friend's row. */
export const LeaderboardTable = memo(function LeaderboardTable({
  rows,
  profile,
}: {
  rows: LeaderboardRow[];
  profile: Pick<UserProfile, 'uid'>;
}) {
  const now = new Date();
  const [removing, setRemoving] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const remove = async (friend: UserProfile) => {
    if (!window.confirm(`Remove ${friend.displayName}?`)) return;
    setRemoving(friend.uid);
    setError(null);
    try {
      await removeFriend(profile, friend.uid);
    } catch (failure) {
      setError(failureText(`remove ${friend.displayName}`, failure));
    } finally {
      setRemoving(null);
    }
  };
  return (
    <>
      <div className="velmo-table-wrap">
        <table className="velmo-table mb-leaderboard">
          <thead>
            <tr>
              <th scope="col">#</th>
              <th scope="col">Student</th>
              <th scope="col">Level</th>
              <th scope="col">Streak</th>
              <th scope="col">Time</th>
              <th scope="col">
                <span className="mb-sr">Actions</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.map(({ profile: p, value, me }, i) => {
              const level = levelInfo(p.totalSeconds).level;
              return (
                <tr key={p.uid} className={me ? 'mb-me-row' : undefined}>
                  <td className="mb-rank">{placeFor(i, value)}</td>
                  <td>
                    <div className="mb-who">
                      <PixelAvatar seed={p.uid} level={level} size={36} />
                      <div className="mb-who-text">
                        <div className="mb-who-name">
                          <span className="name">{p.displayName}</span>
                          {me && <span className="velmo-badge velmo-badge-soft velmo-badge-primary">you</span>}
                        </div>
                        <div className="velmo-small mb-who-handle">@{p.username}</div>
                      </div>
                    </div>
                  </td>
                  <td>
                    <span className="velmo-badge velmo-badge-soft velmo-badge-info">Lv {level}</span>
                  </td>
                  <td className="mb-nowrap">{'\u{1F525} '}{currentStreak(p, now)}</td>
                  <td className="mb-nowrap">
                    <b>{durationText(value)}</b>
                  </td>
                  <td>
                    {!me && (
                      <button
                        type="button"
                        className="velmo-button velmo-button-ghost velmo-button-xs"
                        title="Remove"
                        aria-label={`Remove ${p.displayName}`}
                        disabled={removing === p.uid}
                        onClick={() => void remove(p)}
                      >
                        {'\u2715'}
                      </button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      {error !== null && (
        <p className="mb-error" role="alert">
          {error}
        </p>
      )}
    </>
  );
});
