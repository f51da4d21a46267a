import { memo } from 'react';
import { PixelIcon } from '../pixel/icons';
import { copyText, Panel } from '../pixel/kit';
import { CustomSceneView } from '../pixel/scenes/CustomSceneView';
import { MAX_CUSTOM_SCENES, MAX_SCENE_NAME, newSceneId, type CustomScene } from '../pixel/scenes/customScene';
import { BUILTIN_SCENES, CUSTOM_SCENE_PREFIX, DEFAULT_SCENE_ID } from '../pixel/scenes/palette';
import { PixelScene } from '../pixel/scenes/PixelScene';
import { storeWithToast } from './storeWithToast';
import { deleteCustomScene } from '../pixel/scenes/sceneStore';
import { encodeSceneCode } from '../pixel/scenes/shareCode';

interface MyScenesProps {
  scenes: readonly CustomScene[];
  /** The timer's scene id. */
  current: string;
  full: boolean;
  onUse: (id: string) => void;
  onNew: () => void;
  onEdit: (scene: CustomScene) => void;
}

/** The copy a duplicate gets: a new id, " copy" added within the name limit, made now. */
export function duplicateOf(scene: CustomScene, now = Date.now()): CustomScene {
  return { ...scene, id: newSceneId(), name: `${scene.name} copy`.slice(0, MAX_SCENE_NAME), createdAt: now };
}

export const MyScenesPanel = memo(function MyScenesPanel({ scenes, current, full, onUse, onNew, onEdit }: MyScenesProps) {
  return (
    <Panel id="mb-my-scenes-h" title={`My scenes · ${scenes.length}/${MAX_CUSTOM_SCENES}`}>
      {scenes.length === 0 ? (
        <div className="mb-empty mb-scenes-empty">
          <p>You have not made a scene yet.</p>
          <p>Draw your own pixel picture, or turn any image into pixels. It shows up next to the timer.</p>
          <button type="button" className="velmo-button velmo-button-primary" onClick={onNew}>
            <PixelIcon name="plus" size={16} />
            Create your first scene
          </button>
        </div>
      ) : (
        <ul className="mb-scene-grid mb-scene-list">
          {scenes.map((scene) => (
            <CustomSceneCard
              key={scene.id}
              scene={scene}
              chosen={current === CUSTOM_SCENE_PREFIX + scene.id}
              full={full}
              onUse={onUse}
              onEdit={onEdit}
            />
          ))}
        </ul>
      )}
    </Panel>
  );
});

interface CardProps {
  scene: CustomScene;
  chosen: boolean;
  full: boolean;
  onUse: (id: string) => void;
  onEdit: (scene: CustomScene) => void;
}

const CustomSceneCard = memo(function CustomSceneCard({ scene, chosen, full, onUse, onEdit }: CardProps) {
  const remove = () => {
    if (!window.confirm(`Delete "${scene.name}"?`)) return;
    // The timer must never point at a scene that is gone.
    if (chosen) onUse(DEFAULT_SCENE_ID);
    deleteCustomScene(scene.id);
  };
  const size = `${scene.size}×${scene.size}${scene.reveal ? ' · reveals' : ''}`;
  return (
    <li className={chosen ? 'mb-scene-card on' : 'mb-scene-card'} aria-label={scene.name}>
      <div className="mb-scene-thumb" aria-hidden="true">
        <CustomSceneView scene={scene} progress={1} running={false} />
      </div>
      <div className="mb-scene-meta">
        <div className="name" title={scene.name}>
          {scene.name}
        </div>
        <div className="velmo-muted mb-scene-size">{size}</div>
      </div>
      <div className="mb-scene-actions">
        <UseButton chosen={chosen} onUse={() => onUse(CUSTOM_SCENE_PREFIX + scene.id)} name={scene.name} />
        <IconButton icon="pencil" title="Edit" name={scene.name} onClick={() => onEdit(scene)} />
        <IconButton icon="copy" title="Duplicate" name={scene.name} disabled={full} onClick={() => storeWithToast(duplicateOf(scene))} />
        <IconButton icon="share" title="Copy share code" name={scene.name} onClick={() => void copyText(encodeSceneCode(scene))} />
        <IconButton icon="trash" title="Delete" name={scene.name} danger onClick={remove} />
      </div>
    </li>
  );
});

function UseButton({ chosen, onUse, name }: { chosen: boolean; onUse: () => void; name: string }) {
  return (
    <button
      type="button"
      className={chosen ? 'velmo-button velmo-button-sm velmo-button-soft' : 'velmo-button velmo-button-sm'}
      disabled={chosen}
      aria-label={chosen ? `${name} in use` : `Use ${name}`}
      onClick={onUse}
    >
      {chosen ? 'In use' : 'Use'}
    </button>
  );
}

interface IconButtonProps {
  icon: string;
  title: string;
  name: string;
  disabled?: boolean;
  danger?: boolean;
  onClick: () => void;
}

/**
 * A card action drawn as its icon: the action's name shows as a tip while the
 * pointer rests on it or the keyboard focus is on it (there is no room for a
 * label), and the accessible name adds the scene's name.
 */
function IconButton({ icon, title, name, disabled, danger, onClick }: IconButtonProps) {
  return (
    <button
      type="button"
      className={danger ? 'velmo-button velmo-button-sm velmo-button-error mb-scene-icon' : 'velmo-button velmo-button-sm mb-scene-icon'}
      data-tip={title}
      aria-label={`${title} ${name}`}
      disabled={disabled}
      onClick={onClick}
    >
      <PixelIcon name={icon} size={16} />
    </button>
  );
}

export const BuiltinScenesPanel = memo(function BuiltinScenesPanel({ current, onUse }: { current: string; onUse: (id: string) => void }) {
  return (
    <Panel id="mb-builtin-scenes-h" title="Built-in scenes">
      <ul className="mb-scene-grid mb-scene-list">
        {BUILTIN_SCENES.map((s) => (
          <li key={s.id} className={current === s.id ? 'mb-scene-card on' : 'mb-scene-card'} aria-label={s.name}>
            <div className="mb-scene-thumb" aria-hidden="true">
              <PixelScene id={s.id} progress={0.5} running={false} />
            </div>
            <div className="mb-scene-meta">
              <div className="name">{s.name}</div>
            </div>
            <div className="mb-scene-actions">
              <UseButton chosen={current === s.id} onUse={() => onUse(s.id)} name={s.name} />
            </div>
          </li>
        ))}
      </ul>
    </Panel>
  );
});
