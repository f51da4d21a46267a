import { memo } from 'react';
import { PixelIcon } from '../../pixel/icons';
import { PixelScene, useSceneList } from '../../pixel/scenes';
import { Link } from '../../base/Link';
import { useTimerStore } from '../TimerContext';
import { useTimerSlice } from '../useTimerSlice';
import { Panel } from '../../pixel/kit';

/** The scene picker: every scene as a still thumbnail, then the "New scene" tile. */
export const ScenePanel = memo(function ScenePanel() {
  const store = useTimerStore();
  const scenes = useSceneList();
  const current = useTimerSlice((s) => s.scene);
  return (
    <Panel id="mb-scene-h" title="Scene">
      <div className="velmo-carousel velmo-carousel-primary velmo-carousel-multi" aria-label="Scenes">
        <div className="velmo-carousel-track">
          {scenes.map((s) => (
            <div key={s.id} className="velmo-carousel-slide">
              <SceneButton id={s.id} name={s.name} on={s.id === current} choose={store.setScene} />
            </div>
          ))}
          <div className="velmo-carousel-slide">
            <Link href="/scenes/" className="mb-scene-add" title="Create your own scene">
              <PixelIcon name="plus" size={28} />
              New scene
            </Link>
          </div>
        </div>
      </div>
    </Panel>
  );
});

const SceneButton = memo(function SceneButton(props: { id: string; name: string; on: boolean; choose: (id: string) => void }) {
  return (
    <button
      type="button"
      className={props.on ? 'mb-scene-btn on' : 'mb-scene-btn'}
      title={props.name}
      aria-pressed={props.on}
      onClick={() => props.choose(props.id)}
    >
      <span className="mb-scene-thumb-pic" aria-hidden="true">
        <PixelScene id={props.id} progress={0.5} running={false} />
      </span>
      <span className="mb-scene-caption">{props.name}</span>
    </button>
  );
});
