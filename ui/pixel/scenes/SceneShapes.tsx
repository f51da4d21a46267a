import { useId, type ReactNode } from 'react';
import type { SceneShape } from './builtinScenes';

/** The root element shared by every scene view. */
export function SceneSvg(props: { size: number; label: string; running: boolean; children: ReactNode }) {
  return (
    <svg
      className={props.running ? 'scene' : 'scene paused'}
      viewBox={`0 0 ${props.size} ${props.size}`}
      shapeRendering="crispEdges"
      role="img"
      aria-label={props.label}
    >
      {props.children}
    </svg>
  );
}

/**
 * A document-unique id for a clip path of this view. React's ids may hold
 * characters that need escaping inside url(#…), so only the safe ones are kept.
 */
export function useClipId(): string {
  return 'mb-clip-' + useId().replace(/[^A-Za-z0-9_-]/g, '');
}

/** Paints a shape list in order; clipped groups get ids derived from `clipBase`. */
export function SceneShapes({ shapes, clipBase }: { shapes: readonly SceneShape[]; clipBase: string }) {
  return <>{shapes.map((shape, i) => renderShape(shape, `${clipBase}-${i}`, i))}</>;
}

function renderShape(shape: SceneShape, clipId: string, key: number): ReactNode {
  switch (shape.kind) {
    case 'rect':
      return (
        <rect
          key={key}
          x={shape.x}
          y={shape.y}
          width={shape.w}
          height={shape.h}
          fill={shape.fill}
          className={shape.className}
          style={
            shape.animation
              ? { animationDelay: shape.animation.delay, animationDuration: shape.animation.duration }
              : undefined
          }
        />
      );
    case 'text':
      return (
        <text
          key={key}
          x={shape.x}
          y={shape.y}
          fontSize={shape.fontSize}
          fill={shape.fill}
          fontFamily="monospace"
          className={shape.className}
        >
          {shape.text}
        </text>
      );
    case 'group': {
      const clip = shape.clip;
      return (
        <g key={key} className={shape.className} clipPath={clip ? `url(#${clipId})` : undefined}>
          {clip && (
            <clipPath id={clipId}>
              <rect x={clip.x} y={clip.y} width={clip.w} height={clip.h} />
            </clipPath>
          )}
          <SceneShapes shapes={shape.children} clipBase={clipId} />
        </g>
      );
    }
  }
}
