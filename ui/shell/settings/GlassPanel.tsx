import { memo, useState } from 'react';
import { kitCall, Panel } from '../../pixel/kit';
import { GLASS_LOOKS, GLASS_MATERIALS, GLASS_OPTICS, type GlassButton } from './choices';
import { Switch } from './Switch';

function ButtonRow({ label, buttons, onPress }: { label: string; buttons: GlassButton[]; onPress: (value: string) => void }) {
  const id = `mb-set-glass-${label.toLowerCase().replace(/\W.*$/, '')}`;
  return (
    <div className="velmo-field">
      <span className="velmo-label" id={id}>
        {label}
      </span>
      <div className="velmo-button-group mb-set-buttons" role="group" aria-labelledby={id}>
        {buttons.map((b) => (
          <button key={b.value} type="button" className="velmo-button velmo-button-soft velmo-button-sm" onClick={() => onPress(b.value)}>
            {b.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export const GlassPanel = memo(function GlassPanel() {
  const [webgl, setWebgl] = useState(() => document.documentElement.getAttribute('data-glass-gl') === 'on');
  const setGl = (on: boolean) => {
    kitCall('glass.gl', on);
    setWebgl(on);
  };
  return (
    <Panel id="mb-set-glass" title="Liquid glass">
      <div className="velmo-stack velmo-gap-3">
        <div className="velmo-glass-stage mb-set-glass-stage">
          <div className="velmo-glass-picker" data-velmo-glass-picker="" />
          <div className="velmo-glass-dial" data-velmo-glass-dial="" />
        </div>
        <ButtonRow label="Look" buttons={GLASS_LOOKS} onPress={(v) => kitCall('glass.preset', v)} />
        <ButtonRow label="Material" buttons={GLASS_MATERIALS} onPress={(v) => kitCall('glass.set', v)} />
        <ButtonRow
          label="Lensing (needs WebGL)"
          buttons={GLASS_OPTICS}
          onPress={(v) => {
            setGl(true);
            kitCall('glass.optics', v);
          }}
        />
        <Switch glass checked={webgl} onChange={setGl}>
          WebGL glass
        </Switch>
        <div className="velmo-row velmo-gap-2 mb-set-buttons">
          <button type="button" className="velmo-button velmo-button-soft velmo-button-sm" onClick={() => kitCall('haptics.tilt', true)}>
            Tilt light
          </button>
          <button type="button" className="velmo-button velmo-button-soft velmo-button-sm" onClick={() => kitCall('glass.set', false)}>
            Glass off
          </button>
          <button type="button" className="velmo-button velmo-button-soft velmo-button-sm" onClick={() => kitCall('glass.reset')}>
            Reset glass
          </button>
        </div>
      </div>
    </Panel>
  );
});
