import { memo } from 'react';
import { playChime } from '../../timer/alerts';
import { KitNumberInput, Panel } from '../../pixel/kit';
import { NUMBER_SETTINGS, type TimerConfig } from '../../timer/config';
import { DAILY_GOAL_FIELD, numberFieldChange, TIMER_FIELDS, type NumberField } from './numberFields';
import { Switch } from './Switch';
import { TimeField } from './TimeField';
import { useConfig } from './useConfig';

type SetCfg = (fields: Partial<TimerConfig>) => void;

function NumberRow({ field, value, setCfg }: { field: NumberField; value: number; setCfg: SetCfg }) {
  return (
    <div className="mb-set-row">
      <span className="mb-set-label" aria-hidden="true">
        {field.label}
      </span>
      <KitNumberInput
        value={value}
        min={field.min}
        max={field.max}
        step={field.step}
        label={field.label}
        onChange={(text) => setCfg(numberFieldChange(field, text))}
      />
    </div>
  );
}

export const TimerPanel = memo(function TimerPanel() {
  const [cfg, setCfg] = useConfig();
  return (
    <Panel id="mb-set-timer" title="Timer">
      <div className="velmo-stack velmo-gap-3">
        {TIMER_FIELDS.map((f) => (
          <NumberRow key={f.key} field={f} value={cfg[f.key]} setCfg={setCfg} />
        ))}
        <Switch checked={cfg.autoStartNext} onChange={(v) => setCfg({ autoStartNext: v })}>
          Start the next phase automatically (Pomodoro)
        </Switch>
      </div>
    </Panel>
  );
});

export const GoalsSoundPanel = memo(function GoalsSoundPanel() {
  const [cfg, setCfg] = useConfig();
  return (
    <Panel id="mb-set-goals" title="Goals & sound">
      <div className="velmo-stack velmo-gap-3">
        <NumberRow field={DAILY_GOAL_FIELD} value={cfg.dailyGoalMin} setCfg={setCfg} />
        <TimeField label="Daily reminder" value={cfg.reminder} step={5} onChange={(t) => setCfg({ reminder: t })}>
          <p className="velmo-field-description">
            Pick a time (HH:MM) and Mossbright nudges you once a day while it is open. Clear the field to turn it off.
          </p>
        </TimeField>
        <Switch checked={cfg.sound} onChange={(v) => setCfg({ sound: v })}>
          Play a sound when a phase ends
        </Switch>
        <div className="velmo-field">
          <label className="velmo-label" htmlFor="mb-set-volume">
            Sound volume: {cfg.volume}%
          </label>
          <div className="mb-set-row mb-set-volume">
            <div className="velmo-glass-range" data-velmo-glass-range="">
              <span aria-hidden="true">🔈</span>
              <input
                id="mb-set-volume"
                type="range"
                min={NUMBER_SETTINGS.volume.min}
                max={NUMBER_SETTINGS.volume.max}
                step={NUMBER_SETTINGS.volume.step}
                value={cfg.volume}
                disabled={!cfg.sound}
                data-haptic-detents=""
                onChange={(e) => setCfg({ volume: Number(e.target.value) })}
              />
              <span aria-hidden="true">🔊</span>
            </div>
            <button
              type="button"
              className="velmo-button velmo-button-soft velmo-button-sm"
              disabled={!cfg.sound}
              onClick={() => playChime(cfg.volume)}
            >
              Test
            </button>
          </div>
        </div>
      </div>
    </Panel>
  );
});
