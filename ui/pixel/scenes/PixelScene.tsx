import { builtinSceneShapes } from './builtinScenes';
import { CustomSceneView } from './CustomSceneView';
import { CUSTOM_SCENE_PREFIX, DEFAULT_SCENE_ID } from './palette';
import { SceneShapes, SceneSvg, useClipId } from './SceneShapes';
import { useCustomScenes } from './useScenes';
import './scenes.css';

export interface PixelSceneProps {
  /** A built-in id or "custom:" + the id of a stored custom scene. */
  id: string;
  /** Fraction of the current phase elapsed; clamped to 0..1. */
  progress: number;
  running: boolean;
}

/** Draws the scene with this id; a vanished custom scene falls back to coffee. */
export function PixelScene({ id, progress, running }: PixelSceneProps) {
  const custom = useCustomScenes();
  const clipBase = useClipId();
  let builtinId = id;
  if (id.startsWith(CUSTOM_SCENE_PREFIX)) {
    const own = id.slice(CUSTOM_SCENE_PREFIX.length);
    const scene = custom.find((s) => s.id === own);
    if (scene) return <CustomSceneView scene={scene} progress={progress} running={running} />;
    builtinId = DEFAULT_SCENE_ID;
  }
  return (
    <SceneSvg size={64} label={builtinId} running={running}>
      <SceneShapes shapes={builtinSceneShapes(builtinId, progress)} clipBase={clipBase} />
    </SceneSvg>
  );
}
