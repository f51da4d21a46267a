import { useState } from 'react';
import { kitCall, PageHead } from '../pixel/kit';
import { PixelIcon } from '../pixel/icons/PixelIcon';
import { AppSections } from './AppSections';
import { HomeSection } from './HomeSection';
import { KitSections } from './KitSections';
import { PixelSection } from './PixelSection';
import { WrapperSection } from './WrapperSection';

export const THEMES = [
  'dark', 'midnight', 'amoled', 'graphite', 'unix', 'dracula', 'nord', 'forest', 'violet', 'ocean',
  'sunset', 'rose', 'mint-dark', 'lavender-dark', 'cyber', 'ember', 'liquid-glass-dark',
];
const ACCENTS = ['#7be0ad', '#6cc6ff', '#ffd166', '#ff7a90', '#c4a3ff', '#ffa94d'];
const SECTIONS: Array<[string, string, string]> = [
  ['timer', 'Home screen', 'timer'],
  ['kit', 'Kit classes', 'settings'],
  ['glass', 'Glass', 'cloud'],
  ['wrappers', 'Input wrappers', 'pencil'],
  ['app', 'App components', 'rooms'],
  ['pixel', 'Pixel art', 'image'],
];

const label = (name: string) => {
  const text = name.replace(/-/g, ' ');
  return text.charAt(0).toUpperCase() + text.slice(1);
};

/** Every kit class, widget and mb- component on one page, framed like the app. */
export function Gallery() {
  const [theme, setTheme] = useState(() => document.documentElement.dataset.theme ?? 'dark');
  const [orchard, setOrchard] = useState(false);
  const [accent, setAccent] = useState<string | null>(null);
  const [current, setCurrent] = useState('timer');

  const chooseTheme = (name: string) => {
    document.documentElement.dataset.theme = name;
    setTheme(name);
  };
  const chooseAccent = (color: string) => {
    document.documentElement.style.setProperty('--mb-mint', color);
    document.documentElement.style.setProperty('--velmo-accent', color);
    setAccent(color);
  };

  return (
    <div className="mb-shell">
      <div className="mb-side-wrap">
        <aside className="velmo-sidebar velmo-sidebar-float mb-aside">
          <div className="mb-brand">
            <PixelIcon name="timer" size={22} /> Mossbright gallery
          </div>
          <nav aria-label="Sections">
            <div className="mb-nav-group">
              <div className="velmo-sidebar-title">Sections</div>
              {SECTIONS.map(([id, text, icon]) => (
                <a
                  key={id}
                  href={`#${id}`}
                  className="velmo-sidebar-item"
                  aria-current={current === id ? 'page' : undefined}
                  onClick={() => setCurrent(id)}
                >
                  <span className="mb-ic">
                    <PixelIcon name={icon} size={16} />
                  </span>
                  {text}
                </a>
              ))}
            </div>
            <div className="mb-nav-group">
              <div className="velmo-sidebar-title">Look</div>
              <label className="velmo-field">
                <span className="velmo-label">Theme</span>
                <select className="velmo-select" data-testid="theme" value={theme} onChange={(e) => chooseTheme(e.target.value)}>
                  {THEMES.map((t) => (
                    <option key={t} value={t}>
                      {label(t)}
                    </option>
                  ))}
                </select>
              </label>
              <label className="velmo-check">
                <input
                  type="checkbox"
                  role="switch"
                  className="velmo-switch"
                  data-testid="orchard"
                  checked={orchard}
                  onChange={(e) => {
                    setOrchard(e.target.checked);
                    kitCall('setStyle', e.target.checked ? 'orchard' : null);
                  }}
                />
                Orchard style
              </label>
              <div className="mb-set-row" role="radiogroup" aria-label="Accent">
                {ACCENTS.map((c) => (
                  <button
                    key={c}
                    type="button"
                    className={`mb-swatch${accent === c ? ' on' : ''}`}
                    style={{ background: c }}
                    aria-label={c}
                    onClick={() => chooseAccent(c)}
                  />
                ))}
              </div>
            </div>
          </nav>
          <div className="mb-me">
            <button type="button" className="mb-me-btn">
              <span className="velmo-avatar velmo-avatar-sm" data-status="online">
                MB
              </span>
              <span className="mb-me-name">A student with a rather long display name</span>
            </button>
          </div>
        </aside>
      </div>
      <main className="mb-main" data-testid="main">
        <PageHead
          eyebrow="Look"
          title="Gallery"
          actions={
            <div className="velmo-row velmo-gap-2">
              <span className="velmo-badge velmo-badge-soft velmo-badge-primary">{label(theme)}</span>
              {orchard && <span className="velmo-badge velmo-badge-soft velmo-badge-gold">Orchard</span>}
            </div>
          }
        />
        <HomeSection />
        <KitSections />
        <WrapperSection />
        <AppSections />
        <PixelSection />
      </main>
    </div>
  );
}
