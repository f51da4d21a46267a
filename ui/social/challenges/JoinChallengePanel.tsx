import { useId } from 'react';
import { joinChallenge } from '../../cloud/challenges';
import type { UserProfile } from '../../cloud/types';
import { JoinCodeForm } from '../JoinCodeForm';

export const JOIN_HINT = 'Type the six-character code a friend sent you. Letters and digits only; capitals are not needed.';

/** Joining by the six-character code; a failure shows its message under the form. */
export function JoinChallengePanel({
  profile,
  onJoined,
}: {
  profile: Pick<UserProfile, 'uid' | 'displayName' | 'country'>;
  onJoined: () => void;
}) {
  const headId = useId();
  return (
    <section className="mb-panel mb-join-challenge" aria-labelledby={headId}>
      <h2 className="mb-h" id={headId}>
        Join a challenge
      </h2>
      <p className="velmo-small mb-join-hint">{JOIN_HINT}</p>
      <JoinCodeForm
        buttonText="Join challenge"
        formLabel={{ 'aria-labelledby': headId }}
        join={async (code) => {
          await joinChallenge(profile, code);
          onJoined();
        }}
      />
    </section>
  );
}
