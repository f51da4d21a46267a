import { memo, useId, useState } from 'react';
import { deleteChallenge, leaveChallenge, type Challenge } from '../../cloud/challenges';
import { failureText } from '../../cloud/writes';
import { PixelAvatar } from '../../pixel/avatar';
import { KitCopyButton } from '../../pixel/kit';
import { CountryBadge } from '../CountryBadge';
import { placeFor } from '../places';
import {
  CHALLENGE_KINDS,
  barFull,
  barPercent,
  boardMetric,
  boardValue,
  cardSubline,
  daysLeft,
  orderBoard,
  raceWinner,
} from './board';
import { useChallengeBoard } from './hooks';

export const DELETE_QUESTION = 'Delete this challenge for everyone?';

export interface ChallengeCardProps {
  challenge: Challenge;
  uid: string;
}

// Each delivery of the list brings new objects; a card is drawn again only
// when its own challenge changed.
function sameCard(a: ChallengeCardProps, b: ChallengeCardProps): boolean {
  return a.uid === b.uid && JSON.stringify(a.challenge) === JSON.stringify(b.challenge);
}

/** One challenge with its live board; days left follow the clock whenever the card is drawn. */
export const ChallengeCard = memo(function ChallengeCard({ challenge, uid }: ChallengeCardProps) {
  const board = orderBoard(challenge.type, useChallengeBoard(challenge.id));
  const titleId = useId();
  const kind = CHALLENGE_KINDS[challenge.type];
  const left = daysLeft(challenge.endsAt, Date.now());
  const full = barFull(challenge, board);
  const winner = raceWinner(challenge, board);
  const mine = challenge.createdBy === uid;
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // The card goes from the list once the server has the change; until then,
  // and when it fails, it stays with its buttons.
  const run = async (action: string, write: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await write();
    } catch (failure) {
      setError(failureText(action, failure));
    } finally {
      setBusy(false);
    }
  };
  const remove = () => {
    if (window.confirm(DELETE_QUESTION)) void run('delete the challenge', () => deleteChallenge(challenge.id));
  };
  const leave = () => void run('leave the challenge', () => leaveChallenge({ uid }, challenge.id));

  return (
    <article className="velmo-card mb-challenge" aria-labelledby={titleId}>
      <div className="velmo-card-header mb-challenge-head">
        <div className="mb-challenge-name">
          <h2 className="velmo-card-title" id={titleId}>
            <span aria-hidden="true">{kind.icon}</span> {challenge.title}
          </h2>
          <p className="velmo-card-description velmo-small">{cardSubline(challenge, left)}</p>
        </div>
        <div className="mb-challenge-tags">
          {left > 0 ? (
            <span className="velmo-badge velmo-badge-soft velmo-badge-success">Live</span>
          ) : (
            <span className="velmo-badge velmo-badge-soft velmo-badge-neutral">Ended</span>
          )}
          <span className="mb-code" aria-label={`Code ${challenge.code.split('').join(' ')}`}>
            {challenge.code}
          </span>
        </div>
      </div>
      <div className="velmo-card-content">
        {winner && (
          <p className="mb-info mb-winner" role="status">
            {'\u{1F3C1} '}
            <mark className="velmo-mark">{winner.name}</mark> reached the goal first!
          </p>
        )}
        <ol className="mb-list mb-board" aria-label={`Board of ${challenge.title}`}>
          {board.map((p, i) => {
            const metric = boardMetric(challenge.type, p);
            return (
              <li key={p.uid} className={p.uid === uid ? 'mb-row me' : 'mb-row'}>
                <span className="mb-rank">{placeFor(i, metric)}</span>
                <PixelAvatar seed={p.uid} level={0} size={32} />
                <div className="grow">
                  <div className="mb-board-who">
                    <span className="name">{p.name}</span>
                    <CountryBadge code={p.country} />
                  </div>
                  <div className="mb-bar" aria-hidden="true">
                    <div style={{ width: `${barPercent(metric, full)}%` }} />
                  </div>
                </div>
                <span className="mb-board-value">{boardValue(challenge.type, p)}</span>
              </li>
            );
          })}
        </ol>
      </div>
      {error !== null && (
        <p className="mb-error mb-challenge-error" role="alert">
          {error}
        </p>
      )}
      <div className="velmo-card-footer mb-challenge-foot">
        <KitCopyButton text={challenge.code} label="Copy code" />
        {mine ? (
          <button type="button" className="velmo-button velmo-button-ghost velmo-button-sm" aria-describedby={titleId} disabled={busy} onClick={remove}>
            Delete
          </button>
        ) : (
          <button type="button" className="velmo-button velmo-button-ghost velmo-button-sm" aria-describedby={titleId} disabled={busy} onClick={leave}>
            Leave
          </button>
        )}
      </div>
    </article>
  );
}, sameCard);
