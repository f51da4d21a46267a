import { memo, useState } from 'react';
import { kitCall, Panel } from '../../pixel/kit';
import {
  HAPTIC_PATTERNS,
  HAPTICS_CHOICES,
  hapticsCalls,
  hapticsFromAttribute,
  INTENSITY_MAX,
  INTENSITY_MIN,
  INTENSITY_START,
  type HapticsChoice,
} from './choices';

export const HapticsPanel = memo(function HapticsPanel() {
  const [choice, setChoice] = useState<HapticsChoice>(() => hapticsFromAttribute(document.documentElement.getAttribute('data-haptics')));
  const [intensity, setIntensity] = useState(INTENSITY_START);
  const choose = (next: HapticsChoice) => {
    setChoice(next);
    for (const [path, ...args] of hapticsCalls(next)) kitCall(path, ...args);
  };
  return (
    <Panel id="mb-set-haptics" title="Haptics">
      <div className="velmo-stack velmo-gap-3">
        <fieldset className="mb-set-fieldset">
          <legend className="velmo-label">Touch feedback</legend>
          {HAPTICS_CHOICES.map((c) => (
            <label key={c.value} className="velmo-check">
              <input
                type="radio"
                name="mb-set-haptics"
                className="velmo-radio"
                value={c.value}
                checked={choice === c.value}
                onChange={() => choose(c.value)}
              />{' '}
              {c.label}
            </label>
          ))}
        </fieldset>
        <div className="velmo-field">
          <label className="velmo-label" htmlFor="mb-set-intensity">
            Intensity: {intensity}%
          </label>
          <input
            id="mb-set-intensity"
            type="range"
            className="velmo-slider velmo-slider-primary"
            min={INTENSITY_MIN}
            max={INTENSITY_MAX}
            value={intensity}
            onChange={(e) => {
              const v = Number(e.target.value);
              setIntensity(v);
              kitCall('haptics.intensity', v / 100);
            }}
          />
        </div>
        <div className="velmo-field">
          <span className="velmo-label" id="mb-set-patterns">
            Try a pattern
          </span>
          <div className="mb-set-buttons" role="group" aria-labelledby="mb-set-patterns">
            {HAPTIC_PATTERNS.map((p) => (
              <button key={p} type="button" className="velmo-button velmo-button-ghost velmo-button-xs" onClick={() => kitCall('haptics.play', p)}>
                {p}
              </button>
            ))}
          </div>
          <p className="velmo-field-description">Works on phones and tablets (Android, iOS 17.4+). Desktop browsers have no vibration motor.</p>
        </div>
      </div>
    </Panel>
  );
});
