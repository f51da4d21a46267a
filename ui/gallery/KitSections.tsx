import { useState } from 'react';
import { kitCall } from '../pixel/kit';

const BUTTON_LOOKS = ['primary', 'soft', 'ghost', 'outline', 'link', 'error', 'warning'];
const BADGES = ['success', 'error', 'warning', 'info', 'neutral', 'primary', 'gold'];
const HAPTICS = ['selection', 'tick', 'light', 'soft', 'medium', 'rigid', 'heavy', 'snap', 'pop', 'success', 'warning', 'error'];

/** Every velmo- class, grouped as the kit lists them, then the glass surfaces and controls. */
export function KitSections() {
  return (
    <>
      <section id="kit" className="velmo-stack velmo-gap-3" aria-label="Kit classes">
        <h2 className="mb-h">Kit classes</h2>
        <div className="mb-grid mb-cols-2">
          <TextPanel />
          <ButtonPanel />
          <FormPanel />
          <DataPanel />
          <TablePanel />
          <NavPanel />
        </div>
      </section>
      <GlassSection />
    </>
  );
}

function TextPanel() {
  return (
    <div className="mb-panel velmo-stack">
      <h3 className="mb-h">Layout and text</h3>
      <p className="velmo-eyebrow">Eyebrow</p>
      <p className="velmo-lead">A lead paragraph introduces a section in a slightly larger size.</p>
      <p>
        Body text with <code className="velmo-code">inline code</code>, a key <kbd className="velmo-kbd">Space</kbd> and a{' '}
        <mark className="velmo-mark">marked phrase</mark>.
      </p>
      <p className="velmo-small velmo-muted">Small, muted text for secondary details.</p>
      <p className="velmo-caption">A caption under a figure.</p>
      <blockquote className="velmo-blockquote">Study a little every day.</blockquote>
      <hr className="velmo-divider" />
      <div className="velmo-row velmo-gap-2">
        <span className="velmo-badge">row</span>
        <span className="velmo-badge">gap 2</span>
      </div>
    </div>
  );
}

function ButtonPanel() {
  const [pressed, setPressed] = useState([true, false, false]);
  return (
    <div className="mb-panel velmo-stack">
      <h3 className="mb-h">Buttons</h3>
      <div className="velmo-row velmo-gap-2">
        <button type="button" className="velmo-button">
          Default
        </button>
        {BUTTON_LOOKS.map((look) => (
          <button key={look} type="button" className={`velmo-button velmo-button-${look}`}>
            {look}
          </button>
        ))}
      </div>
      <div className="velmo-row velmo-gap-2">
        {['xs', 'sm', 'lg'].map((size) => (
          <button key={size} type="button" className={`velmo-button velmo-button-primary velmo-button-${size}`}>
            Size {size}
          </button>
        ))}
        <button type="button" className="velmo-button" disabled>
          Disabled
        </button>
      </div>
      <button type="button" className="velmo-button velmo-button-soft velmo-button-block">
        Block
      </button>
      <div className="velmo-button-group" role="group" aria-label="Group">
        <button type="button" className="velmo-button">
          Day
        </button>
        <button type="button" className="velmo-button">
          Week
        </button>
        <button type="button" className="velmo-button">
          Month
        </button>
      </div>
      <div className="velmo-toggle-group" role="group" aria-label="Quick settings">
        {['Sound', 'Auto-next', 'Alerts'].map((name, i) => (
          <button
            key={name}
            type="button"
            className="velmo-toggle"
            aria-pressed={pressed[i]}
            onClick={() => setPressed((p) => p.map((v, k) => (k === i ? !v : v)))}
          >
            {name}
          </button>
        ))}
      </div>
    </div>
  );
}

function FormPanel() {
  return (
    <form className="mb-panel" data-velmo-validate="" onSubmit={(e) => e.preventDefault()}>
      <h3 className="mb-h">Forms</h3>
      <div className="velmo-field">
        <label className="velmo-label" htmlFor="g-name">
          Display name
        </label>
        <div className="velmo-counter" data-velmo-counter="">
          <input id="g-name" className="velmo-input" required maxLength={24} defaultValue="Ada" />
        </div>
        <p className="velmo-field-description">Shown to friends and in rooms.</p>
      </div>
      <div className="velmo-field">
        <label className="velmo-label" htmlFor="g-user">
          Username
        </label>
        <div className="velmo-input-group">
          <span className="velmo-input-group-addon">@</span>
          <input id="g-user" className="velmo-input" minLength={3} maxLength={16} pattern="[a-z0-9_.]{3,16}" placeholder="username" />
        </div>
      </div>
      <div className="velmo-field">
        <label className="velmo-label" htmlFor="g-country">
          Country
        </label>
        <select id="g-country" className="velmo-select" defaultValue="NL">
          <option value="XX">None</option>
          <option value="NL">Netherlands</option>
          <option value="JP">Japan</option>
        </select>
      </div>
      <div className="velmo-field">
        <label className="velmo-label" htmlFor="g-chat">
          Message
        </label>
        <textarea id="g-chat" className="velmo-textarea" data-velmo-autosize="" data-max-rows="4" rows={1} placeholder="Say hello" />
      </div>
      <div className="velmo-stack velmo-gap-2">
        <label className="velmo-check">
          <input type="checkbox" className="velmo-checkbox" defaultChecked /> Checkbox
        </label>
        <label className="velmo-check">
          <input type="checkbox" className="velmo-checkbox velmo-checkbox-primary" defaultChecked /> Primary checkbox
        </label>
        <label className="velmo-check">
          <input type="radio" name="g-radio" className="velmo-radio" defaultChecked /> Radio one
        </label>
        <label className="velmo-check">
          <input type="radio" name="g-radio" className="velmo-radio" /> Radio two
        </label>
        <label className="velmo-check">
          <input type="checkbox" role="switch" className="velmo-switch" defaultChecked /> Switch
        </label>
        <input type="range" className="velmo-slider" aria-label="Slider" defaultValue={30} />
        <input type="range" className="velmo-slider velmo-slider-primary" aria-label="Primary slider" defaultValue={70} />
        <div className="velmo-segmented" role="group" aria-label="Mode">
          <button type="button" aria-pressed="true">
            Focus
          </button>
          <button type="button" aria-pressed="false">
            Pomodoro
          </button>
          <button type="button" aria-pressed="false">
            Stopwatch
          </button>
        </div>
        <label className="velmo-choice">
          <input type="radio" name="g-choice" className="velmo-radio" defaultChecked />
          <span>On: buttons, switches and tabs respond</span>
        </label>
        <label className="velmo-choice">
          <input type="radio" name="g-choice" className="velmo-radio" />
          <span>Manual only</span>
        </label>
      </div>
      <div className="velmo-row" style={{ marginTop: 12 }}>
        <button type="submit" className="velmo-button velmo-button-primary">
          Save profile
        </button>
      </div>
    </form>
  );
}

function DataPanel() {
  return (
    <div className="mb-panel velmo-stack">
      <h3 className="mb-h">Data display</h3>
      <div className="velmo-row velmo-gap-2">
        <span className="velmo-badge">plain</span>
        {BADGES.map((b) => (
          <span key={b} className={`velmo-badge velmo-badge-${b}`}>
            {b}
          </span>
        ))}
      </div>
      <div className="velmo-row velmo-gap-2">
        {BADGES.map((b) => (
          <span key={b} className={`velmo-badge velmo-badge-soft velmo-badge-${b}`}>
            {b}
          </span>
        ))}
      </div>
      <div className="velmo-row">
        <span className="velmo-avatar" data-status="online">
          AL
        </span>
        <span className="velmo-avatar velmo-avatar-sm">KT</span>
        <span className="velmo-avatar-group">
          <span className="velmo-avatar velmo-avatar-sm">A</span>
          <span className="velmo-avatar velmo-avatar-sm" data-status="online">
            B
          </span>
          <span className="velmo-avatar velmo-avatar-sm">C</span>
        </span>
      </div>
      <div className="velmo-card velmo-card-interactive" tabIndex={0}>
        <div className="velmo-card-header">
          <h4 className="velmo-card-title">Card title</h4>
          <p className="velmo-card-description">A card description in muted text.</p>
        </div>
        <div className="velmo-card-content">Card content.</div>
        <div className="velmo-card-footer">
          <button type="button" className="velmo-button velmo-button-sm velmo-button-primary">
            Join
          </button>
        </div>
      </div>
      <div className="velmo-row velmo-gap-3">
        <div className="velmo-stat">
          <span className="velmo-stat-label">This week</span>
          <span className="velmo-stat-value">7h 20m</span>
          <span className="velmo-stat-delta">+12%</span>
        </div>
        <ul className="velmo-list" style={{ flex: 1 }}>
          <li className="velmo-list-item">
            Sessions <span className="velmo-list-value">14</span>
          </li>
          <li className="velmo-list-item">
            Best day <span className="velmo-list-value">2h 5m</span>
          </li>
        </ul>
      </div>
      <ol className="velmo-timeline velmo-timeline-primary">
        <li className="velmo-timeline-item">
          <span className="velmo-timeline-time">09:30</span>
          <span className="velmo-timeline-title">Calculus · 50m</span>
        </li>
        <li className="velmo-timeline-item">
          <span className="velmo-timeline-time">11:00</span>
          <span className="velmo-timeline-title">Biology · 25m</span>
        </li>
      </ol>
      <ol className="velmo-timeline">
        <li className="velmo-timeline-item">
          <span className="velmo-timeline-title">Plain timeline</span>
        </li>
      </ol>
    </div>
  );
}

function TablePanel() {
  const rows = [
    ['Calculus', '50', '2026-03-02'],
    ['biology', '125', '2026-02-27'],
    ['History', '9', '2026-03-05'],
  ];
  return (
    <div className="mb-panel velmo-stack">
      <h3 className="mb-h">Sortable table</h3>
      <div className="velmo-table-wrap">
        <table className="velmo-table velmo-table-hover" data-velmo-sortable="" data-testid="sortable">
          <thead>
            <tr>
              <th data-sort="">Subject</th>
              <th data-sort="number">Minutes</th>
              <th data-sort="date">Day</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r[0]}>
                {r.map((c) => (
                  <td key={c}>{c}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <p className="velmo-small velmo-muted">
        Edit in place: <span data-velmo-edit="">Read chapter 4</span>
      </p>
    </div>
  );
}

function NavPanel() {
  return (
    <div className="mb-panel velmo-stack">
      <h3 className="mb-h">Navigation</h3>
      <div className="velmo-carousel velmo-carousel-primary velmo-carousel-multi" aria-label="Scenes">
        <div className="velmo-carousel-track">
          {['Coffee', 'Rain', 'Forest', 'Night', 'Beach', 'Library'].map((name) => (
            <div key={name} className="velmo-carousel-slide">
              <div className="velmo-card" style={{ padding: 14, minHeight: 70 }}>
                {name}
              </div>
            </div>
          ))}
        </div>
      </div>
      <div className="velmo-carousel" aria-label="Tips">
        <div className="velmo-carousel-track">
          <div className="velmo-carousel-slide">
            <div className="velmo-card" style={{ padding: 14 }}>One slide per view.</div>
          </div>
          <div className="velmo-carousel-slide">
            <div className="velmo-card" style={{ padding: 14 }}>Second tip.</div>
          </div>
        </div>
      </div>
      <div className="velmo-scroll" data-velmo-scroll-edge="" style={{ maxHeight: 150 }}>
        <span className="velmo-scroll-edge" />
        <ul className="velmo-list">
          {Array.from({ length: 10 }, (_, i) => (
            <li key={i} className="velmo-list-item">
              Message {i + 1}
            </li>
          ))}
        </ul>
        <span className="velmo-scroll-edge" data-side="bottom" />
      </div>
    </div>
  );
}

function GlassSection() {
  const [tab, setTab] = useState('today');
  const [seg, setSeg] = useState('focus');
  const [chip, setChip] = useState(25);
  const [volume, setVolume] = useState(60);
  const [gl, setGl] = useState(() => document.documentElement.getAttribute('data-glass-gl') === 'on');
  return (
    <section id="glass" className="velmo-stack velmo-gap-3" aria-label="Glass" style={{ marginTop: 22 }}>
      <h2 className="mb-h">Glass</h2>
      <div className="velmo-glass-stage mb-stage">
        <div className="mb-grid mb-cols-2">
          <div className="velmo-glass-surface" style={{ padding: 16 }}>
            <p className="velmo-eyebrow">Surface</p>
            <div className="velmo-glass-toolbar" role="toolbar" aria-label="Tools">
              <button type="button" className="velmo-glass-chip" aria-pressed="true">
                Brush
              </button>
              <button type="button" className="velmo-glass-chip" aria-pressed="false">
                Fill
              </button>
            </div>
            <div className="velmo-row velmo-gap-2" style={{ marginTop: 12 }}>
              {[15, 25, 45, 60, 90].map((m) => (
                <button key={m} type="button" className="velmo-glass-chip" aria-pressed={chip === m} onClick={() => setChip(m)}>
                  {m}m
                </button>
              ))}
            </div>
          </div>
          <div className="velmo-glass-surface velmo-glass-tint-green" style={{ padding: 16 }}>
            <p className="velmo-eyebrow">Green tint (room)</p>
            <div className="velmo-glass-seg" data-velmo-glass-seg="">
              {['focus', 'pomodoro', 'stopwatch'].map((s) => (
                <button key={s} type="button" className={seg === s ? 'is-active' : ''} onClick={() => setSeg(s)}>
                  {s}
                </button>
              ))}
            </div>
            <div className="velmo-glass-tabbar mb-tabbar" data-velmo-glass-tabbar="" style={{ marginTop: 12 }}>
              {['today', 'week', 'all'].map((t) => (
                <button key={t} type="button" data-tab={t} className={tab === t ? 'is-active' : ''} onClick={() => setTab(t)}>
                  {t}
                </button>
              ))}
            </div>
          </div>
          <div className="velmo-glass-widget velmo-glass-interactive">
            <small>Widget</small>
            <strong>3h 05m</strong>
          </div>
          <div className="velmo-row">
            <div className="velmo-glass-lens" style={{ width: 80 }} />
            <div className="velmo-glass-menu" role="menu">
              <button type="button" role="menuitem">
                Profile
              </button>
              <button type="button" role="menuitem" className="is-danger">
                Sign out
              </button>
            </div>
          </div>
          <div className="velmo-glass-notifs" data-velmo-glass-notifs="">
            {['Focus complete', 'Daily goal reached', 'Level 5'].map((n) => (
              <div key={n} className="velmo-glass-notif">
                <strong>{n}</strong>
              </div>
            ))}
          </div>
          <div className="velmo-stack velmo-gap-2">
            <div className="velmo-glass-range" data-velmo-glass-range="">
              <span aria-hidden="true">🔈</span>
              <input
                type="range"
                min={0}
                max={100}
                step={10}
                value={volume}
                aria-label="Sound volume"
                data-haptic-detents=""
                onChange={(e) => setVolume(Number(e.target.value))}
              />
              <span aria-hidden="true">🔊</span>
            </div>
            <label className="velmo-check">
              <input
                type="checkbox"
                className="velmo-glass-switch"
                role="switch"
                checked={gl}
                onChange={(e) => {
                  setGl(e.target.checked);
                  kitCall('glass.gl', e.target.checked);
                }}
              />
              WebGL glass
            </label>
          </div>
        </div>
        <div className="velmo-row" style={{ marginTop: 16 }}>
          <div data-velmo-glass-picker="" />
          <div data-velmo-glass-dial="" />
        </div>
      </div>
      <div className="mb-panel velmo-stack">
        <GlassButtons title="Look" path="glass.preset" values={['liquid', 'clear', 'tinted', 'frosted']} />
        <GlassButtons title="Material" path="glass.set" values={['soft', 'crystal', 'smoke', 'acrylic']} />
        <GlassButtons title="Lensing" path="glass.optics" values={['off', 'soft', 'lens', 'prism']} />
        <div className="velmo-row velmo-gap-2">
          <button type="button" className="velmo-button velmo-button-sm" onClick={() => kitCall('haptics.tilt', true)}>
            Tilt light
          </button>
          <button type="button" className="velmo-button velmo-button-sm" onClick={() => kitCall('glass.set', false)}>
            Glass off
          </button>
          <button type="button" className="velmo-button velmo-button-sm velmo-button-outline" onClick={() => kitCall('glass.reset')}>
            Reset glass
          </button>
        </div>
        <div className="velmo-row velmo-gap-2">
          {HAPTICS.map((h) => (
            <button key={h} type="button" className="velmo-button velmo-button-xs" onClick={() => kitCall('haptics.play', h)}>
              {h}
            </button>
          ))}
        </div>
      </div>
    </section>
  );
}

function GlassButtons({ title, path, values }: { title: string; path: string; values: string[] }) {
  return (
    <div className="velmo-row velmo-gap-2">
      <span className="velmo-label" style={{ minWidth: 80 }}>
        {title}
      </span>
      {values.map((v) => (
        <button key={v} type="button" className="velmo-button velmo-button-sm velmo-button-soft" onClick={() => kitCall(path, v)}>
          {v.charAt(0).toUpperCase() + v.slice(1)}
        </button>
      ))}
    </div>
  );
}
