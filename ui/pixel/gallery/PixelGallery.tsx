import type { CSSProperties, ReactNode } from 'react';
import { PixelAvatar } from '../avatar/PixelAvatar';
import { PixelIcon } from '../icons/PixelIcon';
import { ICON_NAMES } from '../icons/iconGrids';
import { CustomSceneView } from '../scenes/CustomSceneView';
import type { CustomScene } from '../scenes/customScene';
import { BUILTIN_SCENES } from '../scenes/palette';
import { PixelScene } from '../scenes/PixelScene';

const SCENE_PROGRESS = [0, 0.5, 1];
const AVATAR_SEEDS = ['mossbright', 'student', 'abc', 'uid-7Hq2xP'];
const AVATAR_LEVELS = [0, 10, 25, 50, 75, 100];

// A 16 × 16 hill under a sun, to show a revealing custom scene.
const HILL_ROWS = [
  '................',
  '...........44...',
  '..........4444..',
  '..........4444..',
  '...........44...',
  '................',
  '................',
  '.....66.........',
  '....6666........',
  '...666666.......',
  '..66666666...6..',
  '.6666666666.666.',
  '6666666666666666',
  '5555555555555555',
  '3333333333333333',
  '3333333333333333',
];
const SAMPLE: CustomScene = {
  id: 'gallery01',
  name: 'Hill',
  size: 16,
  pixels: HILL_ROWS.join(''),
  bg: '#29366f',
  reveal: true,
  createdAt: 0,
};

const page: CSSProperties = {
  fontFamily: 'system-ui, sans-serif',
  color: '#e8e4f2',
  background: '#161224',
  padding: 16,
  display: 'grid',
  gap: 20,
};
const row: CSSProperties = { display: 'flex', flexWrap: 'wrap', gap: 12, alignItems: 'flex-end' };
const caption: CSSProperties = { fontSize: 11, opacity: 0.75, textAlign: 'center' };
const sceneBox: CSSProperties = { width: 128, height: 128, background: '#120e1f', lineHeight: 0 };

function Cell({ label, children }: { label: string; children: ReactNode }) {
  return (
    <figure style={{ margin: 0, display: 'grid', gap: 4, justifyItems: 'center' }}>
      {children}
      <figcaption style={caption}>{label}</figcaption>
    </figure>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section>
      <h2 style={{ fontSize: 14, margin: '0 0 8px' }}>{title}</h2>
      {children}
    </section>
  );
}

/** Every picture of the pixel set on one page, for looking at them side by side. */
export function PixelGallery() {
  return (
    <div style={page} data-testid="pixel-gallery">
      <Section title="Scenes">
        <div style={row}>
          {BUILTIN_SCENES.flatMap((scene) =>
            SCENE_PROGRESS.map((progress) => (
              <Cell key={`${scene.id}-${progress}`} label={`${scene.name} ${progress}`}>
                <div style={sceneBox}>
                  <PixelScene id={scene.id} progress={progress} running={false} />
                </div>
              </Cell>
            )),
          )}
          {SCENE_PROGRESS.map((progress) => (
            <Cell key={`reveal-${progress}`} label={`Reveal ${progress}`}>
              <div style={sceneBox}>
                <CustomSceneView scene={SAMPLE} progress={progress} />
              </div>
            </Cell>
          ))}
        </div>
      </Section>
      <Section title="Avatars">
        <div style={{ display: 'grid', gap: 10 }}>
          {AVATAR_SEEDS.map((seed) => (
            <div key={seed} style={row}>
              {AVATAR_LEVELS.map((level) => (
                <Cell key={level} label={`${seed} ${level}`}>
                  <PixelAvatar seed={seed} level={level} size={64} />
                </Cell>
              ))}
            </div>
          ))}
        </div>
      </Section>
      {[16, 48].map((size) => (
        <Section key={size} title={`Icons at ${size} px`}>
          <div style={row}>
            {ICON_NAMES.map((name) => (
              <Cell key={name} label={name}>
                <PixelIcon name={name} size={size} />
              </Cell>
            ))}
          </div>
        </Section>
      ))}
    </div>
  );
}
