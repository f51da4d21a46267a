import { joinChallenge } from '../../cloud/challenges';
import type { UserProfile } from '../../cloud/types';
import { JoinCodeForm } from '../JoinCodeForm';

/** Joining by the six-character code; a failure shows its message under the form. */
export function JoinChallengePanel({
  profile,
  onJoined,
}: {
  profile: Pick<UserProfile, 'uid' | 'displayName' | 'country'>;
  onJoined: () => void;
}) {
  return (
    <section className="mb-panel mb-join-challenge">
      <JoinCodeForm
        buttonText="Join challenge"
        formLabel={{ 'aria-label': 'Join a challenge' }}
        join={async (code) => {
          await joinChallenge(profile, code);
          onJoined();
        }}
      />
    </section>
  );
}
