import { useId } from 'react';
import { findRoomByCode } from '../../cloud/rooms';
import { failureText } from '../../cloud/writes';
import { JoinCodeForm } from '../JoinCodeForm';
import { Panel } from '../../pixel/kit';

/** "Join with a code": six characters, then the room is looked up. */
export function JoinCodePanel({ onFound }: { onFound: (id: string, name: string) => void }) {
  const headId = useId();
  return (
    <Panel id={headId} title="Join with a code">
      <JoinCodeForm
        buttonText="Join"
        formLabel={{ 'aria-labelledby': headId }}
        join={async (code) => {
          const room = await findRoomByCode(code).catch((failure: unknown) => {
            throw new Error(failureText('look up the room', failure));
          });
          onFound(room.id, room.name);
        }}
      />
    </Panel>
  );
}
