// The ambient mixer: one slider per channel, the master volume and the
// "only while running" switch, all bound to the long-lived ambient engine.
import { memo, useSyncExternalStore } from 'react';
import { PixelIcon } from '../../pixel/icons';
import { Panel } from '../../pixel/kit';
import { AMBIENT_CHANNELS, ambientEngine } from '../ambient';

export const AmbientPanel = memo(function AmbientPanel() {
  const engine = ambientEngine();
  const settings = useSyncExternalStore(engine.subscribe, engine.get, engine.get);
  const playing = AMBIENT_CHANNELS.some((c) => (settings.levels[c.id] ?? 0) > 0);
  return (
    <Panel
      id="mb-ambient-h"
      title="Ambient sounds"
      actions={
        playing && (
          <button type="button" className="velmo-button velmo-button-ghost velmo-button-sm" onClick={() => engine.stopAll()}>
            Stop all
          </button>
        )
      }
    >
      <div className="mb-list">
        {AMBIENT_CHANNELS.map((c) => (
          <SoundRow
            key={c.id}
            icon={c.icon}
            name={c.name}
            value={settings.levels[c.id] ?? 0}
            onChange={(v) => engine.setLevel(c.id, v)}
          />
        ))}
        <SoundRow icon="volume" name="Master" value={settings.master} onChange={(v) => engine.setMaster(v)} />
      </div>
      <label className="velmo-check mb-home-switch">
        <input
          type="checkbox"
          role="switch"
          className="velmo-switch"
          checked={settings.onlyWhileRunning}
          onChange={(e) => engine.setOnlyRunning(e.target.checked)}
        />
        Play only while the timer is running
      </label>
      <p className="velmo-small velmo-muted">
        {'Press '}
        <kbd className="velmo-kbd">M</kbd>
        {' to mute or bring the sounds back.'}
      </p>
    </Panel>
  );
});

function SoundRow(props: { icon: string; name: string; value: number; onChange: (value: number) => void }) {
  return (
    <div className="mb-sound-row">
      <span className="mb-sound-name">
        <PixelIcon name={props.icon} size={18} />
        {props.name}
      </span>
      <input
        type="range"
        className="velmo-slider velmo-slider-primary"
        min={0}
        max={100}
        step={5}
        value={props.value}
        aria-label={`${props.name} volume`}
        onChange={(e) => props.onChange(Math.round(Number(e.target.value)))}
      />
    </div>
  );
}
