import { useId } from 'react';
import { joinChallenge } from '../../cloud/challenges';
import type { UserProfile } from '../../cloud/types';
import { failureText } from '../../cloud/writes';
import { JoinCodeForm } from '../JoinCodeForm';
import { Panel } from '../../pixel/kit';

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
    <Panel id={headId} title="Join a challenge" className="mb-join-challenge">
      <p className="velmo-small mb-join-hint">{JOIN_HINT}</p>
      <JoinCodeForm
        buttonText="Join challenge"
        formLabel={{ 'aria-labelledby': headId }}
        join={async (code) => {
          await joinChallenge(profile, code).catch((failure: unknown) => {
            throw new Error(failureText('join the challenge', failure));
          });
          onJoined();
        }}
      />
    </Panel>
  );
}
