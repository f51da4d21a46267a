import { useEffect, useRef, useState, type FormEvent } from 'react';
import { COUNTRIES, DEFAULT_COUNTRY } from '../../cloud/countries';
import { requireCloud } from '../../cloud/firebase';
import { changeUsername, DISPLAY_NAME_MAX, DISPLAY_NAME_TOO_LONG, saveProfileDetails } from '../../cloud/profiles';
import type { UserProfile } from '../../cloud/types';
import { followWrite, lateText } from '../../cloud/writes';
import { KitCounter, Panel } from '../../pixel/kit';
import { canChangeUsername, typedUsername, usernameErrorText, USERNAME_MAX, USERNAME_MIN } from './choices';

export const SAVED_BADGE_MS = 1800;

/** Display name and country: filled from the profile once per signed-in user. */
function DetailsForm({ profile }: { profile: UserProfile }) {
  const [name, setName] = useState(profile.displayName);
  const [country, setCountry] = useState(profile.country || DEFAULT_COUNTRY);
  const [saved, setSaved] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [waiting, setWaiting] = useState(false);
  const hideSaved = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stopFollowing = useRef<(() => void) | null>(null);
  useEffect(
    () => () => {
      if (hideSaved.current) clearTimeout(hideSaved.current);
      stopFollowing.current?.();
    },
    [],
  );
  const trimmed = name.trim();
  // A name given by the account at the first sign-in may be longer than the
  // field allows; it shows as it is and cannot be saved until shortened.
  const tooLong = trimmed.length > DISPLAY_NAME_MAX;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!trimmed || tooLong) return;
    setFailure(null);
    setWaiting(false);
    setSaved(false);
    stopFollowing.current?.();
    // Offline the save waits in the queue: the form says so, and says "Saved"
    // once the cloud has it. The fields keep what was typed either way.
    const save = Promise.resolve().then(() => saveProfileDetails(requireCloud().db, profile, trimmed, country));
    stopFollowing.current = followWrite(save, 'save the profile', {
      saved: () => {
        setWaiting(false);
        setSaved(true);
        if (hideSaved.current) clearTimeout(hideSaved.current);
        hideSaved.current = setTimeout(() => setSaved(false), SAVED_BADGE_MS);
      },
      late: () => setWaiting(true),
      failed: (text) => {
        setWaiting(false);
        setFailure(text);
      },
    });
  };

  return (
    <form className="velmo-stack velmo-gap-3" data-velmo-validate="" onSubmit={(e) => void submit(e)}>
      <div className="velmo-field">
        <label className="velmo-label" htmlFor="mb-set-name">
          Display name
        </label>
        <KitCounter>
          <input
            id="mb-set-name"
            className="velmo-input"
            required
            maxLength={DISPLAY_NAME_MAX}
            autoComplete="nickname"
            aria-invalid={tooLong || undefined}
            aria-describedby={tooLong ? 'mb-set-name-long' : undefined}
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        </KitCounter>
        {tooLong && (
          <p className="mb-error" id="mb-set-name-long" role="alert">
            {DISPLAY_NAME_TOO_LONG}
          </p>
        )}
      </div>
      <div className="velmo-field">
        <label className="velmo-label" htmlFor="mb-set-country">
          Country
        </label>
        <select id="mb-set-country" className="velmo-select" value={country} onChange={(e) => setCountry(e.target.value)}>
          {COUNTRIES.map((c) => (
            <option key={c.code} value={c.code}>
              {c.name}
            </option>
          ))}
        </select>
      </div>
      <div className="velmo-row velmo-gap-2 mb-set-actions">
        <button type="submit" className="velmo-button velmo-button-primary" disabled={!trimmed || tooLong}>
          Save profile
        </button>
        <span role="status">{saved && <span className="velmo-badge velmo-badge-success">Saved</span>}</span>
      </div>
      {waiting && (
        <p className="mb-info" role="status">
          {lateText('Your profile')}
        </p>
      )}
      {failure !== null && (
        <p className="mb-error" role="alert">
          {failure}
        </p>
      )}
    </form>
  );
}

interface Message {
  kind: 'info' | 'error';
  text: string;
}

function UsernameForm({ profile }: { profile: UserProfile }) {
  const [text, setText] = useState(profile.username);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  const ready = canChangeUsername(text, profile.username, busy);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    setBusy(true);
    setMessage(null);
    try {
      const name = await changeUsername(requireCloud().db, profile, text);
      if (!live.current) return;
      setText(name);
      setMessage({ kind: 'info', text: `Username changed to @${name}` });
    } catch (error) {
      if (live.current) setMessage({ kind: 'error', text: usernameErrorText(error) });
    } finally {
      if (live.current) setBusy(false);
    }
  };

  return (
    <form className="velmo-stack velmo-gap-2" data-velmo-validate="" onSubmit={(e) => void submit(e)}>
      <div className="velmo-field">
        <label className="velmo-label" htmlFor="mb-set-username">
          Username
        </label>
        <div className="mb-set-row mb-set-username">
          {/* the kit's validation message goes right after the group, inside this wrapper */}
          <div className="mb-set-grow">
            <div className="velmo-input-group">
              <span className="velmo-input-group-addon" aria-hidden="true">
                @
              </span>
              <input
                id="mb-set-username"
                className="velmo-input"
                minLength={USERNAME_MIN}
                maxLength={USERNAME_MAX}
                pattern="[a-z0-9_.]{3,16}"
                placeholder="username"
                autoComplete="off"
                spellCheck={false}
                aria-describedby="mb-set-username-note"
                value={text}
                onChange={(e) => {
                  setText(typedUsername(e.target.value));
                  setMessage(null);
                }}
              />
            </div>
          </div>
          <button type="submit" className="velmo-button velmo-button-primary" disabled={!ready}>
            {busy ? 'Checking…' : 'Change'}
          </button>
        </div>
        <p className="velmo-field-description" id="mb-set-username-note">
          3-16 characters: letters, numbers, _ and . Friends find you by this name.
        </p>
      </div>
      {message && (
        <p className={message.kind === 'info' ? 'mb-info' : 'mb-error'} role={message.kind === 'error' ? 'alert' : 'status'}>
          {message.text}
        </p>
      )}
    </form>
  );
}

export function ProfilePanel({ profile }: { profile: UserProfile }) {
  return (
    <Panel id="mb-set-profile" title="Profile">
      {/* keyed by user: the forms are filled again when another student signs in */}
      <DetailsForm key={`d-${profile.uid}`} profile={profile} />
      <hr className="velmo-divider" />
      <UsernameForm key={`u-${profile.uid}`} profile={profile} />
    </Panel>
  );
}
