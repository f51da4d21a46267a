import { memo, useState } from 'react';
import { KitColorPicker } from '../../pixel/kit';
import { Panel } from '../../planning/layout';
import { accentColors, applyStyle, applyTheme, DEFAULT_THEME, FONT_SIZE_MAX, FONT_SIZE_MIN, isTheme, storedStyle, storedTheme, THEMES, themeLabel, type UiPrefs } from '../prefs';
import { Switch } from './Switch';

export interface AppearancePanelProps {
  accent: string;
  fontSize: number;
  change: (fields: Partial<UiPrefs>) => void;
}

export const AppearancePanel = memo(function AppearancePanel({ accent, fontSize, change }: AppearancePanelProps) {
  const [theme, setTheme] = useState(() => storedTheme() ?? DEFAULT_THEME);
  const [orchard, setOrchard] = useState(() => storedStyle() === 'orchard');
  return (
    <Panel id="mb-set-appearance" title="Appearance">
      <div className="velmo-stack velmo-gap-3">
        <div className="velmo-field">
          <label className="velmo-label" htmlFor="mb-set-theme">
            Theme
          </label>
          <select
            id="mb-set-theme"
            className="velmo-select"
            value={theme}
            onChange={(e) => {
              const name = e.target.value;
              if (!isTheme(name)) return;
              applyTheme(name);
              setTheme(name);
            }}
          >
            {THEMES.map((name) => (
              <option key={name} value={name}>
                {themeLabel(name)}
              </option>
            ))}
          </select>
        </div>
        <Switch
          checked={orchard}
          onChange={(on) => {
            applyStyle(on ? 'orchard' : null);
            setOrchard(on);
          }}
        >
          Soft, rounded look (Orchard style)
        </Switch>
        <div className="velmo-field">
          <span className="velmo-label" aria-hidden="true">
            Accent color
          </span>
          <KitColorPicker value={accent} swatches={accentColors} onChange={(c) => change({ accent: c })} />
        </div>
        <div className="velmo-field">
          <label className="velmo-label" htmlFor="mb-set-font">
            Text size
          </label>
          <div className="velmo-range" data-velmo-range="" data-unit="px">
            <input
              id="mb-set-font"
              type="range"
              min={FONT_SIZE_MIN}
              max={FONT_SIZE_MAX}
              step={1}
              value={fontSize}
              aria-valuetext={`${fontSize} px`}
              onChange={(e) => change({ fontSize: Number(e.target.value) })}
            />
          </div>
        </div>
      </div>
    </Panel>
  );
});
