import { useState, type FormEvent } from 'react';
import { joinChallenge } from '../../cloud/challenges';
import { JOIN_CODE_LENGTH } from '../../cloud/joinCode';
import type { UserProfile } from '../../cloud/types';
import { KitCodeInput } from '../../pixel/kit';

/** Joining by the six-character code; a failure shows its message under the form. */
export function JoinChallengePanel({
  profile,
  onJoined,
}: {
  profile: Pick<UserProfile, 'uid' | 'displayName' | 'country'>;
  onJoined: () => void;
}) {
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const ready = code.length === JOIN_CODE_LENGTH && !busy;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    setError(null);
    setBusy(true);
    try {
      await joinChallenge(profile, code);
      setBusy(false);
      onJoined();
    } catch (failure) {
      setBusy(false);
      setError(failure instanceof Error && failure.message ? failure.message : String(failure));
    }
  };

  return (
    <section className="mb-panel mb-join-challenge">
      <form className="velmo-stack velmo-gap-3" aria-label="Join a challenge" onSubmit={(e) => void submit(e)}>
        <KitCodeInput length={JOIN_CODE_LENGTH} onChange={setCode} />
        <div>
          <button type="submit" className="velmo-button velmo-button-primary" disabled={!ready}>
            Join challenge
          </button>
        </div>
      </form>
      {error !== null && (
        <p className="mb-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
