import { PageHead } from '../../pixel/kit';
import { useTimerStore } from '../TimerContext';
import { headEyebrow, MODES } from './homeModel';
import { isIdle } from '../timerStore';
import { useTimerSlice } from '../useTimerSlice';

/** The screen's head: the phase over the title, and the mode choice (locked unless the timer is idle). */
export function HomeHead() {
  const eyebrow = useTimerSlice((s) => headEyebrow(s.phase));
  return <PageHead eyebrow={eyebrow} title="Timer" actions={<ModeChoice />} />;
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
