import { clampProgress } from './builtinScenes';
import type { CustomScene } from './customScene';
import { sceneRuns } from './customScene';
import { paletteColour } from './palette';
import { SceneSvg, useClipId } from './SceneShapes';
import './scenes.css';

export interface CustomSceneViewProps {
  scene: CustomScene;
  progress?: number;
  running?: boolean;
}

/** Number of bottom rows fully shown by a revealing scene at this progress. */
export function revealRows(progress: number, size: number): number {
  return Math.ceil(clampProgress(progress) * size);
}

/** Draws a custom scene record as merged horizontal runs over its background. */
export function CustomSceneView({ scene, progress = 1, running = false }: CustomSceneViewProps) {
  const clipId = useClipId();
  const size = scene.size;
  const runs = sceneRuns(scene).map((run, i) => (
    <rect key={i} x={run.x} y={run.y} width={run.w} height={1} fill={paletteColour(run.digit)} />
  ));
  const rows = revealRows(progress, size);
  return (
    <SceneSvg size={size} label={scene.name} running={running}>
      <rect x={0} y={0} width={size} height={size} fill={scene.bg} />
      {!scene.reveal ? (
        runs
      ) : (
        <>
          <clipPath id={clipId}>
            <rect x={0} y={size - rows} width={size} height={rows} />
          </clipPath>
          <g opacity={0.14}>{runs}</g>
          <g clipPath={`url(#${clipId})`}>{runs}</g>
        </>
      )}
    </SceneSvg>
  );
}
