import { useId, useState, type FormEvent } from 'react';
import { findRoomByCode } from '../../cloud/rooms';
import { JOIN_CODE_LENGTH } from '../../cloud/joinCode';
import { KitCodeInput } from '../../pixel/kit';

/** "Join with a code": six characters, then the room is looked up. */
export function JoinCodePanel({ onFound }: { onFound: (id: string, name: string) => void }) {
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const headId = useId();
  const ready = code.length === JOIN_CODE_LENGTH && !busy;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    setError(null);
    setBusy(true);
    try {
      const room = await findRoomByCode(code);
      onFound(room.id, room.name);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : String(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="mb-panel" aria-labelledby={headId}>
      <h2 className="mb-h" id={headId}>
        Join with a code
      </h2>
      <form className="velmo-stack velmo-gap-3" aria-labelledby={headId} onSubmit={(e) => void submit(e)}>
        <KitCodeInput length={JOIN_CODE_LENGTH} onChange={setCode} />
        <div>
          <button type="submit" className="velmo-button velmo-button-primary" disabled={!ready}>
            Join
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
