// The smaller panels: the window flag, the shortcut list, backup and reset.
import { Fragment, memo, useRef, type ChangeEvent } from 'react';
import { kitToast, Panel } from '../../pixel/kit';
import { PixelIcon } from '../../pixel/icons';
import { downloadText } from '../../planning/export/download';
import { backupFileName, buildBackup, NOT_A_BACKUP, readBackupFile, resetLocalSettings, RESTORE_FAILED, restoreBackup } from './backup';
import { SHORTCUTS } from './choices';
import { Switch } from './Switch';

export const IMPORT_QUESTION = 'Replace the settings and scenes on this device with the backup?';
export const RESET_QUESTION = 'Reset all local settings (timer, theme, accent, text size, glass, haptics)?';

export const DesktopPanel = memo(function DesktopPanel({ onTop, setOnTop }: { onTop: boolean; setOnTop: (on: boolean) => void }) {
  return (
    <Panel id="mb-set-desktop" title="Desktop">
      <Switch checked={onTop} onChange={setOnTop}>
        Keep the window on top of other apps
      </Switch>
    </Panel>
  );
});

export const ShortcutsPanel = memo(function ShortcutsPanel() {
  return (
    <Panel id="mb-set-shortcuts" title="Shortcuts">
      <dl className="mb-set-keys">
        {SHORTCUTS.map((s) => (
          <div key={s.action} className="mb-set-row">
            <dt>{s.action}</dt>
            <dd>
              {s.keys.map((k, i) => (
                <Fragment key={k}>
                  {i > 0 && (s.keys[0] === 'Shift' ? ' + ' : ' / ')}
                  <kbd className="velmo-kbd">{k}</kbd>
                </Fragment>
              ))}
            </dd>
          </div>
        ))}
      </dl>
    </Panel>
  );
});

export const BackupPanel = memo(function BackupPanel() {
  const chooser = useRef<HTMLInputElement>(null);

  const exportFile = () => downloadText(backupFileName(new Date()), 'application/json', buildBackup());

  const importFile = async (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const file = input.files?.[0];
    // emptied at once, so choosing the same file again reports a change
    input.value = '';
    if (!file) return;
    const entries = await readBackupFile(file);
    if (!entries) {
      kitToast('error', NOT_A_BACKUP);
      return;
    }
    if (!window.confirm(IMPORT_QUESTION)) return;
    if (!restoreBackup(entries)) {
      kitToast('error', RESTORE_FAILED);
      return;
    }
    window.location.reload();
  };

  return (
    <Panel id="mb-set-backup" title="Backup">
      <p className="velmo-small velmo-muted">Save your settings, ambient mix and custom scenes to a file, or move them to another computer.</p>
      <div className="velmo-row velmo-gap-2 mb-set-buttons">
        <button type="button" className="velmo-button velmo-button-soft" onClick={exportFile}>
          <PixelIcon name="download" /> Export
        </button>
        <button type="button" className="velmo-button velmo-button-soft" onClick={() => chooser.current?.click()}>
          <PixelIcon name="upload" /> Import
        </button>
        <input
          ref={chooser}
          type="file"
          accept="application/json,.json"
          hidden
          tabIndex={-1}
          aria-label="Backup file"
          onChange={(e) => void importFile(e)}
        />
      </div>
    </Panel>
  );
});

export const ResetPanel = memo(function ResetPanel() {
  const reset = () => {
    if (!window.confirm(RESET_QUESTION)) return;
    resetLocalSettings();
    window.location.reload();
  };
  return (
    <Panel id="mb-set-reset" title="Reset">
      <p className="velmo-small velmo-muted">
        Restores timer, theme, accent, text size, glass, haptics and sounds on this device. Your study history and custom scenes stay
        untouched.
      </p>
      <button type="button" className="velmo-button velmo-button-error" onClick={reset}>
        Reset local settings
      </button>
    </Panel>
  );
});
