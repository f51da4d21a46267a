import { memo, useMemo, useState } from 'react';
import { KitColorPicker, Panel } from '../../pixel/kit';
import {
  accentColors,
  applyStyle,
  applyTheme,
  DEFAULT_THEME,
  DEFAULT_UI_PREFS,
  FONT_SIZE_MAX,
  FONT_SIZE_MIN,
  isTheme,
  shownAccent,
  storedStyle,
  storedTheme,
  themeAccent,
  THEMES,
  themeLabel,
  type UiPrefs,
} from '../prefs';
import { Switch } from './Switch';

export interface AppearancePanelProps {
  accent: string;
  accentChosen: boolean;
  fontSize: number;
  change: (fields: Partial<UiPrefs>) => void;
}

export const AppearancePanel = memo(function AppearancePanel({ accent, accentChosen, fontSize, change }: AppearancePanelProps) {
  const [theme, setTheme] = useState(() => storedTheme() ?? DEFAULT_THEME);
  const [orchard, setOrchard] = useState(() => storedStyle() === 'orchard');
  // The picker shows the accent on the page: the chosen one, or the theme's own,
  // read afresh whenever the theme or the choice changes (it reads its value once).
  const shown = useMemo(() => shownAccent({ accent, accentChosen }, themeAccent()), [accent, accentChosen, theme]);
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
          <KitColorPicker
            key={`${theme} ${shown}`}
            value={shown}
            swatches={accentColors}
            onChange={(c) => c !== shown && change({ accent: c, accentChosen: true })}
          />
          <p className="velmo-field-description" id="mb-set-accent-note">
            {accentChosen ? 'Your own colour, kept with every theme.' : 'Follows the theme until you pick a colour.'}
          </p>
          {accentChosen && (
            <div>
              <button
                type="button"
                className="velmo-button velmo-button-soft velmo-button-sm"
                onClick={() => change({ accent: DEFAULT_UI_PREFS.accent, accentChosen: false })}
              >
                Use the theme's colour
              </button>
            </div>
          )}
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
