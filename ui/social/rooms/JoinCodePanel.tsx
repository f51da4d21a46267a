import { useId } from 'react';
import { findRoomByCode } from '../../cloud/rooms';
import { JoinCodeForm } from '../JoinCodeForm';

/** "Join with a code": six characters, then the room is looked up. */
export function JoinCodePanel({ onFound }: { onFound: (id: string, name: string) => void }) {
  const headId = useId();
  return (
    <section className="mb-panel" aria-labelledby={headId}>
      <h2 className="mb-h" id={headId}>
        Join with a code
      </h2>
      <JoinCodeForm
        buttonText="Join"
        formLabel={{ 'aria-labelledby': headId }}
        join={async (code) => {
          const room = await findRoomByCode(code);
          onFound(room.id, room.name);
        }}
      />
    </section>
  );
}
