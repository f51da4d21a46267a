import { useTimerStore } from '../TimerContext';
import { MODES } from './homeModel';
import { isIdle } from '../timerStore';
import { useTimerSlice } from '../useTimerSlice';

/** Eyebrow, title and the mode choice (locked unless the timer is idle). */
export function PageHead() {
  return (
    <header className="mb-page-head">
      <div>
        <div className="velmo-eyebrow">Focus</div>
        <h1 className="mb-title">Timer</h1>
      </div>
      <ModeChoice />
    </header>
  );
}

function ModeChoice() {
  const store = useTimerStore();
  const { mode, idle } = useTimerSlice((s) => ({ mode: s.mode, idle: isIdle(s) }));
  return (
    <div className="velmo-segmented mb-mode" role="radiogroup" aria-label="Timer mode">
      {MODES.map((m) => (
        <label key={m.mode} className={mode === m.mode ? 'velmo-choice is-active' : 'velmo-choice'}>
          <input
            type="radio"
            name="mode"
            value={m.mode}
            checked={mode === m.mode}
            disabled={!idle}
            onChange={() => store.setMode(m.mode)}
          />
          {m.label}
        </label>
      ))}
    </div>
  );
}
