import { useId, useState, type FormEvent } from 'react';
import {
  CHALLENGE_DAYS,
  CHALLENGE_TYPES,
  GOAL_HOURS,
  TITLE_MAX,
  TITLE_MIN,
  clampEntry,
  createChallenge,
  type ChallengeType,
} from '../../cloud/challenges';
import type { UserProfile } from '../../cloud/types';
import { failureText } from '../../cloud/writes';
import { KitCounter, KitNumberInput } from '../../pixel/kit';
import { CHALLENGE_KINDS } from './board';

/** The note under the name field: its limits, and a word once the name is as long as it can be. */
export function nameNote(length: number): string {
  return length >= TITLE_MAX
    ? `That is the limit: a name holds at most ${TITLE_MAX} characters.`
    : `${TITLE_MIN} to ${TITLE_MAX} characters.`;
}

/** The create form: a kind, a name, the goal for timed kinds and the length in days. */
export function CreateChallengePanel({
  profile,
  onCreated,
}: {
  profile: Pick<UserProfile, 'uid' | 'displayName' | 'country'>;
  onCreated: () => void;
}) {
  const [type, setType] = useState<ChallengeType>('goal');
  const [name, setName] = useState('');
  const [hours, setHours] = useState<number>(GOAL_HOURS.initial);
  const [days, setDays] = useState<number>(CHALLENGE_DAYS.initial);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ids = useId();
  const trimmed = name.trim();
  const nameOk = trimmed.length >= TITLE_MIN;
  const hasGoal = type === 'goal' || type === 'race';

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!nameOk || busy) return;
    setBusy(true);
    setError(null);
    try {
      await createChallenge(profile, type, trimmed, hours, days);
      setBusy(false);
      setName('');
      onCreated();
    } catch (failure) {
      // The form stays filled and the tab stays, to try again.
      setError(failureText('create the challenge', failure));
      setBusy(false);
    }
  };

  return (
    <section className="mb-panel mb-create-challenge">
      <form className="velmo-stack velmo-gap-3" data-velmo-validate="" onSubmit={(e) => void submit(e)}>
        <fieldset className="mb-kinds">
          <legend className="velmo-label">Kind of challenge</legend>
          {CHALLENGE_TYPES.map((t) => {
            const kind = CHALLENGE_KINDS[t];
            return (
              <label key={t} className="velmo-choice">
                <input
                  type="radio"
                  className="velmo-radio"
                  name={`${ids}-type`}
                  value={t}
                  checked={type === t}
                  onChange={() => setType(t)}
                />
                <span>
                  <span aria-hidden="true">{kind.icon}</span> <b>{kind.name}</b>
                  <span className="velmo-small mb-kind-hint">{kind.hint}</span>
                </span>
              </label>
            );
          })}
        </fieldset>
        <div className="velmo-field">
          <label className="velmo-label" htmlFor={`${ids}-name`}>
            Challenge name
          </label>
          <KitCounter>
            <input
              id={`${ids}-name`}
              className="velmo-input"
              type="text"
              placeholder="Challenge name"
              required
              minLength={TITLE_MIN}
              maxLength={TITLE_MAX}
              autoComplete="off"
              aria-describedby={`${ids}-name-note`}
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
          </KitCounter>
          <p id={`${ids}-name-note`} className={`velmo-small mb-name-note${name.length >= TITLE_MAX ? ' is-full' : ''}`} aria-live="polite">
            {nameNote(name.length)}
          </p>
        </div>
        <div className="mb-create-numbers">
          {hasGoal && <ClampedNumber caption="Goal (hours)" label="Goal in hours" range={GOAL_HOURS} value={hours} onChange={setHours} />}
          <ClampedNumber
            caption={type === 'streak' ? 'Streak length (days)' : 'Duration (days)'}
            label="Days"
            range={CHALLENGE_DAYS}
            value={days}
            onChange={setDays}
          />
        </div>
        <div>
          <button type="submit" className="velmo-button velmo-button-primary" disabled={!nameOk || busy}>
            {busy ? 'Creating\u2026' : 'Create challenge'}
          </button>
        </div>
        {error !== null && (
          <p className="mb-error" role="alert">
            {error}
          </p>
        )}
      </form>
    </section>
  );
}

/** A captioned number field whose every change is clamped into its range. */
function ClampedNumber({
  caption,
  label,
  range,
  value,
  onChange,
}: {
  caption: string;
  label: string;
  range: { min: number; max: number };
  value: number;
  onChange: (value: number) => void;
}) {
  return (
    <div className="velmo-field">
      <span className="velmo-label" aria-hidden="true">
        {caption}
      </span>
      <KitNumberInput
        value={value}
        min={range.min}
        max={range.max}
        label={label}
        onChange={(raw) => onChange(clampEntry(raw, range.min, range.max))}
      />
    </div>
  );
}
