import type { CSSProperties } from 'react';
import { avatarFeatures, kitColour, KIT_CORAL, KIT_GOLD, KIT_SKY } from './avatarFeatures';

export interface PixelAvatarProps {
  seed?: string;
  level?: number;
  size?: number;
}

const INK = '#1b1426';

// Smooth rendering overrides the stylesheet's pixelated rule for every SVG;
// the circle clip hides the shirt below the area and the halo's upper half.
function frameStyle(): CSSProperties {
  return {
    imageRendering: 'auto',
    borderRadius: '50%',
    overflow: 'hidden',
    display: 'block',
    flexShrink: 0,
  };
}

/** Round portrait generated from a seed; the level adds accessories. */
export function PixelAvatar({ seed = '', level = 0, size = 64 }: PixelAvatarProps) {
  const f = avatarFeatures(seed, level);
  const hair = f.hair;
  const skin = f.skin;
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 64 64"
      role="img"
      aria-label="avatar"
      style={frameStyle()}
    >
      <rect x={0} y={0} width={64} height={64} fill={f.background} />
      <g transform="translate(0 4)">
        {f.hairStyle === 'long' && <rect x={16} y={12} width={32} height={36} rx={14} fill={hair} />}
        {f.hairStyle === 'bun' && level < 50 && <circle cx={32} cy={9} r={6} fill={hair} />}
        <rect x={27.5} y={36} width={9} height={12} rx={3.5} fill={skin} />
        <path d="M8 70 C8 52 19 44 32 44 C45 44 56 52 56 70 Z" style={{ fill: kitColour(f.shirt) }} />
        <path d="M25.5 44.5 Q32 52 38.5 44.5 Q32 41 25.5 44.5 Z" fill={skin} />
        <circle cx={19} cy={30} r={2.6} fill={skin} />
        <circle cx={45} cy={30} r={2.6} fill={skin} />
        <ellipse cx={32} cy={29} rx={13} ry={14} fill={skin} />
        <ellipse cx={26.5} cy={30} rx={1.8} ry={2.3} fill={INK} />
        <ellipse cx={37.5} cy={30} rx={1.8} ry={2.3} fill={INK} />
        <circle cx={27.1} cy={29.2} r={0.6} fill="#fff" />
        <circle cx={38.1} cy={29.2} r={0.6} fill="#fff" />
        <circle cx={23} cy={35} r={2.4} fill="#ff7a90" opacity={0.28} />
        <circle cx={41} cy={35} r={2.4} fill="#ff7a90" opacity={0.28} />
        <path d="M28.5 36 Q32 39.6 35.5 36" fill="none" stroke="#7a3b3b" strokeWidth={1.6} strokeLinecap="round" />
        <path
          d="M18.5 29 C16.5 13 26 9.5 32 9.5 C38 9.5 47.5 13 45.5 29 C43.5 22.5 39.5 19 32 19 C24.5 19 20.5 22.5 18.5 29 Z"
          fill={hair}
        />
        {level >= 10 && (
          <g fill="none" stroke={INK} strokeWidth={1.4}>
            <circle cx={26.5} cy={30} r={4.7} />
            <circle cx={37.5} cy={30} r={4.7} />
            <path d="M31.2 30 H32.8" />
          </g>
        )}
        {level >= 25 && (
          <path
            d="M19.5 22.5 Q32 15.5 44.5 22.5"
            fill="none"
            style={{ stroke: kitColour(KIT_CORAL) }}
            strokeWidth={3}
            strokeLinecap="round"
          />
        )}
        {f.headWear === 'cap' && (
          <>
            <path d="M18.5 24 C18.5 7 45.5 7 45.5 24 Z" style={{ fill: kitColour(KIT_SKY) }} />
            <rect x={31} y={21.5} width={19} height={3.6} rx={1.8} style={{ fill: kitColour(KIT_SKY) }} />
          </>
        )}
        {f.headWear === 'crown' && (
          <path
            d="M20.5 16 L22.5 6.5 L27.5 12 L32 4.5 L36.5 12 L41.5 6.5 L43.5 16 Z"
            style={{ fill: kitColour(KIT_GOLD) }}
            stroke="#d9a93a"
            strokeWidth={0.8}
            strokeLinejoin="round"
          />
        )}
        {level >= 100 && <ellipse cx={32} cy={0.5} rx={10.5} ry={2.4} fill="none" stroke="#fff7c2" strokeWidth={1.7} />}
      </g>
    </svg>
  );
}
