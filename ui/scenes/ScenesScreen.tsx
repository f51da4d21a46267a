import { useCallback, useState } from 'react';
import { useTimerStore } from '../timer/TimerContext';
import { useTimerSlice } from '../timer/useTimerSlice';
import { PixelIcon } from '../pixel/icons';
import { PageHead } from '../pixel/kit';
import { SceneEditor } from './editor/SceneEditor';
import { MAX_CUSTOM_SCENES, type CustomScene } from '../pixel/scenes/customScene';
import { BuiltinScenesPanel, MyScenesPanel } from './SceneCards';
import { SceneImportPanel } from './SceneImportPanel';
import { storeWithToast } from './storeWithToast';
import { useCustomScenes } from '../pixel/scenes/useScenes';
import './scenesScreen.css';

type Editing = { scene: CustomScene | null } | null;

/** "/scenes/": every scene for the timer, and the editor for the student's own. */
export function ScenesScreen() {
  const [editing, setEditing] = useState<Editing>(null);
  const startNew = useCallback(() => setEditing({ scene: null }), []);
  const edit = useCallback((scene: CustomScene) => setEditing({ scene }), []);
  const close = useCallback(() => setEditing(null), []);

  if (editing) {
    const save = (scene: CustomScene) => {
      if (storeWithToast(scene, 'Scene saved')) setEditing(null);
    };
    return (
      <div className="velmo-stack velmo-gap-3">
        <PageHead eyebrow="Scene editor" title={editing.scene ? 'Edit scene' : 'New scene'} />
        <section className="mb-panel" aria-label="Editor">
          <SceneEditor scene={editing.scene} onSave={save} onCancel={close} />
        </section>
      </div>
    );
  }
  return <SceneList onNew={startNew} onEdit={edit} />;
}

function SceneList({ onNew, onEdit }: { onNew: () => void; onEdit: (scene: CustomScene) => void }) {
  const scenes = useCustomScenes();
  const store = useTimerStore();
  const current = useTimerSlice((s) => s.scene);
  const [importing, setImporting] = useState(false);
  const full = scenes.length >= MAX_CUSTOM_SCENES;
  return (
    <div className="velmo-stack velmo-gap-3">
      <PageHead
        eyebrow="Personalize"
        title="Scenes"
        actions={
          <div className="mb-scenes-head-actions">
            <button type="button" className="velmo-button" aria-expanded={importing} onClick={() => setImporting((v) => !v)}>
              <PixelIcon name="download" size={16} />
              Import code
            </button>
            <button type="button" className="velmo-button velmo-button-primary" disabled={full} onClick={onNew}>
              <PixelIcon name="plus" size={16} />
              New scene
            </button>
          </div>
        }
      />
      {importing && <SceneImportPanel onClose={() => setImporting(false)} />}
      <MyScenesPanel scenes={scenes} current={current} full={full} onUse={store.setScene} onNew={onNew} onEdit={onEdit} />
      <BuiltinScenesPanel current={current} onUse={store.setScene} />
    </div>
  );
}
