// "Export study history": every session ever saved, read page by page with the
// count shown as it grows, then saved as CSV or JSON.
import { useEffect, useRef, useState } from 'react';
import { readAllSessions } from '../../cloud/sessionReads';
import { durationText } from '../../base/time';
import { Panel } from '../../pixel/kit';
import { downloadText } from './download';
import { exportFile, type ExportKind } from './historyFiles';

type ExportState =
  | { step: 'idle' }
  | { step: 'reading'; kind: ExportKind; read: number }
  | { step: 'saved'; name: string; count: number; seconds: number; skipped: number }
  | { step: 'failed'; message: string };

export function ExportPanel({ uid }: { uid: string }) {
  const [state, setState] = useState<ExportState>({ step: 'idle' });
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  async function run(kind: ExportKind) {
    setState({ step: 'reading', kind, read: 0 });
    try {
      const { sessions, skipped } = await readAllSessions(
        uid,
        (read) => alive.current && setState({ step: 'reading', kind, read }),
        { isCancelled: () => !alive.current },
      );
      if (!alive.current) return;
      const now = new Date();
      const file = exportFile(kind, sessions, now);
      downloadText(file.name, file.type, file.text);
      const seconds = sessions.reduce((sum, s) => sum + s.seconds, 0);
      setState({ step: 'saved', name: file.name, count: sessions.length, seconds, skipped });
    } catch (error) {
      if (!alive.current) return;
      setState({ step: 'failed', message: `Could not export: ${error instanceof Error ? error.message : String(error)}` });
    }
  }

  const busy = state.step === 'reading';
  return (
    <Panel id="mb-export-h" title="Export study history" className="mb-export">
      <p className="velmo-small mb-muted">Every session you ever saved, for a spreadsheet (CSV) or another program (JSON).</p>
      <div className="mb-export-actions">
        {(['csv', 'json'] as const).map((kind) => (
          <button
            key={kind}
            type="button"
            className="velmo-button velmo-button-primary"
            disabled={busy}
            onClick={() => void run(kind)}
          >
            Export {kind.toUpperCase()}
          </button>
        ))}
      </div>
      <div className="mb-export-status" role="status" aria-live="polite">
        {state.step === 'reading' && (
          <>
            <progress className="mb-export-progress" aria-label="Reading sessions" />
            <span>
              Reading your sessions… {state.read.toLocaleString('en-US')} read
            </span>
          </>
        )}
        {state.step === 'saved' && (
          <span>
            Saved {state.count.toLocaleString('en-US')} {state.count === 1 ? 'session' : 'sessions'} (
            {durationText(state.seconds)}) as {state.name}.
            {state.skipped > 0 && ` ${state.skipped} unreadable ${state.skipped === 1 ? 'entry was' : 'entries were'} left out.`}
          </span>
        )}
      </div>
      {state.step === 'failed' && (
        <p className="mb-error" role="alert">
          {state.message}
        </p>
      )}
    </Panel>
  );
}
