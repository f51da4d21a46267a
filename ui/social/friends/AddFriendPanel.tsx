import { useId, useState, type FormEvent } from 'react';
import { addFriend } from '../../cloud/friends';
import type { UserProfile } from '../../cloud/types';
import { failureText } from '../../cloud/writes';

/** The username field with its fixed "@", the button "Add" and the error of the last try. */
export function AddFriendPanel({ profile }: { profile: Pick<UserProfile, 'uid' | 'username' | 'displayName'> }) {
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const fieldId = useId();
  // Nothing to look up until a name is typed ("@" alone is no name either).
  const typed = name.trim().replace(/^@/, '') !== '';

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !typed) return;
    setError(null);
    setBusy(true);
    const submitted = name;
    try {
      await addFriend(profile, submitted);
      // A name typed while the add was on its way stays in the field.
      setName((current) => (current === submitted ? '' : current));
    } catch (failure) {
      setError(failureText('add the friend', failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="mb-add-friend" onSubmit={(e) => void submit(e)}>
      <div className="velmo-input-group">
        <span className="velmo-input-group-addon" aria-hidden="true">
          @
        </span>
        <input
          id={fieldId}
          className="velmo-input"
          type="text"
          placeholder="username"
          aria-label="Friend's username"
          autoComplete="off"
          spellCheck={false}
          value={name}
          onChange={(e) => {
            setName(e.target.value);
            // the answer was about the name as it was; a changed name has none yet
            setError(null);
          }}
        />
        <button type="submit" className="velmo-button velmo-button-primary" disabled={busy || !typed}>
          Add
        </button>
      </div>
      {error !== null && (
        <p className="mb-error" role="alert">
          {error}
        </p>
      )}
    </form>
  );
}
