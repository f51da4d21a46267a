import { useId, useState, type FormEvent } from 'react';
import { createRoom } from '../../cloud/rooms';
import { ROOM_NAME_MAX, ROOM_NAME_MIN } from '../../cloud/roomPresence';
import { KitCounter } from '../../pixel/kit';
import { RoomCodeLine } from './RoomCodeLine';

export interface CreateRoomPanelProps {
  uid: string;
  /** The code of the room made last while this screen is open, if any. */
  code: string | null;
  onCreated: (id: string, name: string, code: string) => void;
}

/** "Create a room": name, visibility, and the code of the room made last. */
export function CreateRoomPanel({ uid, code, onCreated }: CreateRoomPanelProps) {
  const [name, setName] = useState('');
  const [isPublic, setIsPublic] = useState(false);
  const [busy, setBusy] = useState(false);
  const nameId = useId();
  const trimmed = name.trim();

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!trimmed || busy) return;
    setBusy(true);
    try {
      const room = await createRoom({ uid }, trimmed, isPublic);
      setName('');
      onCreated(room.id, trimmed, room.code);
    } catch {
      // Not reported: the name stays typed and no code is shown.
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="mb-panel" aria-labelledby={`${nameId}-h`}>
      <h2 className="mb-h" id={`${nameId}-h`}>
        Create a room
      </h2>
      <form className="velmo-stack velmo-gap-3" data-velmo-validate="" onSubmit={(e) => void submit(e)}>
        <div className="velmo-field">
          <label className="velmo-label" htmlFor={nameId}>
            Room name
          </label>
          <KitCounter>
            <input
              id={nameId}
              className="velmo-input"
              type="text"
              placeholder="Room name"
              required
              minLength={ROOM_NAME_MIN}
              maxLength={ROOM_NAME_MAX}
              autoComplete="off"
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
          </KitCounter>
        </div>
        <label className="velmo-check">
          <input
            type="checkbox"
            role="switch"
            className="velmo-switch"
            checked={isPublic}
            onChange={(e) => setIsPublic(e.target.checked)}
          />{' '}
          Public (anyone can find it)
        </label>
        <div>
          <button type="submit" className="velmo-button velmo-button-primary" disabled={!trimmed || busy}>
            Create and join
          </button>
        </div>
      </form>
      {code !== null && <RoomCodeLine code={code} />}
    </section>
  );
}
