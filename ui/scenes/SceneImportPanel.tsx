import { useId, useState } from 'react';
import { kitToast, Panel } from '../pixel/kit';
import { storeWithToast } from './storeWithToast';
import { decodeSceneCode } from '../pixel/scenes/shareCode';

export const INVALID_CODE = 'That code is not valid';

/** Pasting a share code: the decoded scene is stored as a new one of this student's. */
export function SceneImportPanel({ onClose }: { onClose: () => void }) {
  const [text, setText] = useState('');
  const id = useId();
  const submit = () => {
    const scene = decodeSceneCode(text);
    if (!scene) {
      kitToast('error', INVALID_CODE);
      return;
    }
    if (storeWithToast(scene, `Imported "${scene.name}"`)) {
      setText('');
      onClose();
    }
  };
  return (
    <Panel id={`${id}-h`} title="Import a shared scene">
      <div className="velmo-stack velmo-gap-2">
        <textarea
          className="velmo-textarea mb-scene-code"
          rows={3}
          aria-labelledby={`${id}-h`}
          placeholder="Paste a code that starts with MBR1:"
          spellCheck={false}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
        <div className="mb-scenes-import-actions">
          <button type="button" className="velmo-button velmo-button-primary" disabled={text.trim() === ''} onClick={submit}>
            Import
          </button>
          <button
            type="button"
            className="velmo-button"
            onClick={() => {
              setText('');
              onClose();
            }}
          >
            Cancel
          </button>
        </div>
      </div>
    </Panel>
  );
}
