// The left column: scene, clock, phase line, duration chips, controls, quick
// settings and today's quote. Each part reads only the timer fields it shows.
import { memo } from 'react';
import { PixelIcon } from '../../pixel/icons';
import { PixelScene } from '../../pixel/scenes';
import { clockText } from '../../base/time';
import { useTimerStore } from '../TimerContext';
import type { TimerConfig } from '../config';
import { ChoiceChips } from './ChoiceChips';
import { controlButtons, FOCUS_CHIPS, phaseLine } from './homeModel';
import { isIdle } from '../timerStore';
import { useTimerSlice } from '../useTimerSlice';

export const TimerCard = memo(function TimerCard({ quote }: { quote: string }) {
  return (
    <section className="mb-panel" aria-label="Timer">
      <SceneBox />
      <Clock />
      <PhaseLine />
      <DurationChips />
      <Controls />
      <QuickSettings />
      <hr className="velmo-divider" />
      <blockquote className="velmo-blockquote mb-quote">{quote}</blockquote>
    </section>
  );
});

function SceneBox() {
  return (
    <div className="mb-scene-wrap">
      <LiveScene />
      <FocusModeButton />
    </div>
  );
}

/** Progress steps finer than any scene's pixel rows; the scene redraws only when a step passes. */
export const SCENE_PROGRESS_STEPS = 256;

function LiveScene() {
  const { scene, progress, running } = useTimerSlice((s) => ({
    scene: s.scene,
    progress: Math.floor(s.progress * SCENE_PROGRESS_STEPS) / SCENE_PROGRESS_STEPS,
    running: s.running,
  }));
  return <PixelScene id={scene} progress={progress} running={running} />;
}

function FocusModeButton() {
  const store = useTimerStore();
  return (
    <button
      type="button"
      className="velmo-button velmo-button-ghost velmo-button-sm mb-scene-fs"
      title="Focus mode (F)"
      aria-label="Focus mode"
      onClick={() => store.setFocusMode(true)}
    >
      <PixelIcon name="expand" size={16} />
      Focus mode
    </button>
  );
}

function Clock() {
  const { display, brk } = useTimerSlice((s) => ({ display: s.display, brk: s.phase === 'break' }));
  return (
    <div className={brk ? 'mb-clock brk' : 'mb-clock'} role="timer">
      {clockText(display)}
    </div>
  );
}

function PhaseLine() {
  const slice = useTimerSlice((s) => ({ phase: s.phase, mode: s.mode, cycles: s.cycles }));
  return <p className="mb-phase">{phaseLine(slice)}</p>;
}

function DurationChips() {
  const store = useTimerStore();
  const { stopwatch, focusMin, idle } = useTimerSlice((s) => ({
    stopwatch: s.mode === 'stopwatch',
    focusMin: s.cfg.focusMin,
    idle: isIdle(s),
  }));
  if (stopwatch) return null;
  return (
    <ChoiceChips
      className="mb-chips"
      label="Focus length"
      choices={FOCUS_CHIPS}
      chosen={focusMin}
      text={(min) => `${min}m`}
      disabled={!idle}
      onChoose={(min) => store.setCfg({ focusMin: min })}
    />
  );
}

function Controls() {
  const store = useTimerStore();
  const slice = useTimerSlice((s) => ({ running: s.running, elapsed: s.elapsed > 0 ? 1 : 0, phase: s.phase, mode: s.mode }));
  const run = { start: store.start, pause: store.pause, stop: store.stop, skip: store.skip };
  return (
    <div className="mb-controls">
      {controlButtons(slice).map((b, i) => (
        // The first button stays the same element as it turns from Start to
        // Pause and back, so keyboard focus stays on it.
        <button
          key={i === 0 ? 'main' : b.action}
          type="button"
          className={`velmo-button velmo-button-${b.kind} velmo-button-lg mb-btn-big`}
          onClick={() => run[b.action]()}
        >
          {b.label}
        </button>
      ))}
    </div>
  );
}

const QUICK: readonly { field: 'sound' | 'autoStartNext' | 'notifications'; icon: string; label: string }[] = [
  { field: 'sound', icon: 'volume', label: 'Sound' },
  { field: 'autoStartNext', icon: 'redo', label: 'Auto-next' },
  { field: 'notifications', icon: 'bell', label: 'Alerts' },
];

function QuickSettings() {
  const store = useTimerStore();
  const flags = useTimerSlice((s) => ({
    sound: s.cfg.sound,
    autoStartNext: s.cfg.autoStartNext,
    notifications: s.cfg.notifications,
  }));
  return (
    <div className="mb-quick">
      <div className="velmo-toggle-group" role="group" aria-label="Quick settings">
        {QUICK.map((q) => (
          <button
            key={q.field}
            type="button"
            className="velmo-toggle"
            aria-pressed={flags[q.field]}
            onClick={() => store.setCfg({ [q.field]: !flags[q.field] } as Partial<TimerConfig>)}
          >
            <PixelIcon name={q.icon} size={16} />
            {q.label}
          </button>
        ))}
      </div>
      <p className="velmo-small velmo-muted">
        <kbd className="velmo-kbd">Space</kbd>
        {' start / pause \u00b7 '}
        <kbd className="velmo-kbd">F</kbd>
        {' focus mode \u00b7 '}
        <kbd className="velmo-kbd">M</kbd>
        {' mute sounds'}
      </p>
    </div>
  );
}
