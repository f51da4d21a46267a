import { useId, useState, type FormEvent } from 'react';
import { createRoom } from '../../cloud/rooms';
import { ROOM_NAME_MAX, ROOM_NAME_MIN } from '../../cloud/roomPresence';
import { failureText } from '../../cloud/writes';
import { KitCounter, Panel } from '../../pixel/kit';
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
  const [error, setError] = useState<string | null>(null);
  const nameId = useId();
  const trimmed = name.trim();

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!trimmed || busy) return;
    setBusy(true);
    setError(null);
    try {
      const room = await createRoom({ uid }, trimmed, isPublic);
      setName('');
      onCreated(room.id, trimmed, room.code);
    } catch (failure) {
      // The name stays typed and no code is shown: there is no room yet.
      setError(failureText('create the room', failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Panel id={`${nameId}-h`} title="Create a room">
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
            {busy ? 'Creating\u2026' : 'Create and join'}
          </button>
        </div>
        {error !== null && (
          <p className="mb-error" role="alert">
            {error}
          </p>
        )}
      </form>
      {code !== null && <RoomCodeLine code={code} />}
    </Panel>
  );
}
