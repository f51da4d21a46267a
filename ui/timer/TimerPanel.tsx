// The clock and its controls: mode choice, clock, phase line, duration chips
// and the Start/Pause/Resume/Finish/End/Skip buttons.
import { clockText } from './time';
import { useTimer, useTimerStore } from './TimerContext';
import { isIdle, type TimerMode } from './timerStore';

const MODES: { mode: TimerMode; label: string }[] = [
  { mode: 'focus', label: 'Focus' },
  { mode: 'pomodoro', label: 'Pomodoro' },
  { mode: 'stopwatch', label: 'Stopwatch' },
];
export const FOCUS_CHIPS = [15, 25, 45, 60, 90];

export function phaseLine(state: { phase: string; mode: TimerMode; cycles: number }, breakTip = 'Break time'): string {
  if (state.phase === 'break') return breakTip;
  if (state.mode === 'stopwatch') return 'Counting up';
  if (state.mode === 'pomodoro') return `Pomodoro \u00b7 round ${state.cycles + 1}`;
  return 'Deep focus';
}

export function TimerPanel({ breakTip }: { breakTip?: string }) {
  const t = useTimer();
  const store = useTimerStore();
  const idle = isIdle(t);
  return (
    <section className="mb-timer velmo-stack velmo-gap-3" aria-label="Timer">
      <div className="velmo-segmented velmo-glass-seg" role="radiogroup" aria-label="Mode" data-velmo-glass-seg="">
        {MODES.map(({ mode, label }) => (
          <label key={mode} className={`velmo-choice${t.mode === mode ? ' is-active' : ''}`}>
            <input
              type="radio"
              name="mode"
              value={mode}
              checked={t.mode === mode}
              disabled={!idle}
              onChange={() => store.setMode(mode)}
            />
            {label}
          </label>
        ))}
      </div>
      <div className={`mb-clock${t.phase === 'break' ? ' brk' : ''}`} role="timer" aria-live="off">
        {clockText(t.display)}
      </div>
      <div className="mb-phase">{phaseLine(t, breakTip)}</div>
      {t.mode !== 'stopwatch' && (
        <div className="mb-chips">
          {FOCUS_CHIPS.map((min) => (
            <button
              key={min}
              type="button"
              className="velmo-glass-chip"
              aria-pressed={t.cfg.focusMin === min}
              disabled={!idle}
              onClick={() => store.setCfg({ focusMin: min })}
            >
              {min}m
            </button>
          ))}
        </div>
      )}
      <div className="mb-controls">
        {t.running ? (
          <button type="button" className="velmo-button velmo-button-warning velmo-button-lg" onClick={store.pause}>
            Pause
          </button>
        ) : (
          <button type="button" className="velmo-button velmo-button-primary velmo-button-lg" onClick={store.start}>
            {t.elapsed > 0 ? 'Resume' : 'Start'}
          </button>
        )}
        {!idle && (
          <button type="button" className="velmo-button velmo-button-error velmo-button-lg" onClick={store.stop}>
            {t.phase === 'focus' ? 'Finish' : 'End'}
          </button>
        )}
        {!idle && t.mode === 'pomodoro' && (
          <button type="button" className="velmo-button velmo-button-soft velmo-button-lg" onClick={store.skip}>
            Skip
          </button>
        )}
      </div>
    </section>
  );
}
