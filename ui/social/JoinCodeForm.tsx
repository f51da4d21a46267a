import { useState, type FormEvent } from 'react';
import { JOIN_CODE_LENGTH } from '../cloud/joinCode';
import { KitCodeInput } from '../pixel/kit';

/**
 * A six-character code and its submit button; `join` rejects with the sentence
 * to show under the form.
 */
export function JoinCodeForm({
  buttonText,
  formLabel,
  join,
}: {
  buttonText: string;
  formLabel: { 'aria-label': string } | { 'aria-labelledby': string };
  join: (code: string) => Promise<void>;
}) {
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const ready = code.length === JOIN_CODE_LENGTH && !busy;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    setError(null);
    setBusy(true);
    try {
      await join(code);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : String(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <form className="velmo-stack velmo-gap-3" {...formLabel} onSubmit={(e) => void submit(e)}>
        <KitCodeInput length={JOIN_CODE_LENGTH} onChange={setCode} />
        <div>
          <button type="submit" className="velmo-button velmo-button-primary" disabled={!ready}>
            {buttonText}
          </button>
        </div>
      </form>
      {error !== null && (
        <p className="mb-error" role="alert">
          {error}
        </p>
      )}
    </>
  );
}
