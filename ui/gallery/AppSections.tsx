import { useState } from 'react';
import { kitToast } from '../pixel/kit';
import { PixelAvatar } from '../pixel/avatar/PixelAvatar';
import { PixelIcon } from '../pixel/icons/PixelIcon';
import { PixelScene } from '../pixel/scenes/PixelScene';

/** The product's own components, one panel per screen. */
export function AppSections() {
  const [toast, setToast] = useState<string | null>(null);
  const [focus, setFocus] = useState(false);
  return (
    <section id="app" className="velmo-stack velmo-gap-3" aria-label="App components" style={{ marginTop: 22 }}>
      <h2 className="mb-h">App components</h2>
      <div className="mb-tabs">
        <button type="button" className="velmo-toggle" aria-pressed="true">
          Friends
        </button>
        <button type="button" className="velmo-toggle" aria-pressed="false">
          Requests
        </button>
      </div>
      <div className="mb-grid mb-cols-3" data-testid="cols-3">
        <div className="mb-panel">
          <h3 className="mb-h">Leaderboard</h3>
          <div className="mb-list">
            <div className="mb-row me mb-me-row">
              <span className="mb-rank">1</span>
              <span className="mb-cc">NL</span>
              <span className="grow name">You, with a very long display name indeed</span>
              <b>7h</b>
            </div>
            <div className="mb-row">
              <span className="mb-rank">2</span>
              <span className="mb-cc">JP</span>
              <span className="grow name">Kenta</span>
              <b>5h</b>
            </div>
          </div>
        </div>
        <div className="mb-panel alt">
          <h3 className="mb-h">Codes and bars</h3>
          <div className="velmo-row">
            <span className="mb-code">K7QX2M</span>
          </div>
          <div className="mb-bar">
            <div style={{ width: '40%' }} />
          </div>
          <div className="mb-bar gold">
            <div style={{ width: '80%' }} />
          </div>
          <div className="mb-empty">No friends yet.</div>
        </div>
        <div className="mb-panel velmo-stack">
          <h3 className="mb-h">Messages</h3>
          <div className="mb-error">No room with that code.</div>
          <div className="mb-info">Username changed to @ada</div>
          <div className="mb-set-row">
            <span>Show a notice</span>
            <button
              type="button"
              className="velmo-button velmo-button-sm"
              onClick={() => {
                kitToast('success', 'Saved · 25m of Calculus');
                setToast('Saved · 25m of Calculus');
              }}
            >
              Toast
            </button>
          </div>
          <div className="mb-set-row">
            <span>Focus overlay</span>
            <button type="button" className="velmo-button velmo-button-sm" onClick={() => setFocus(true)}>
              Open
            </button>
          </div>
        </div>
        <div className="mb-panel">
          <h3 className="mb-h">Room</h3>
          <div className="mb-desks">
            <div className="mb-desk live" data-testid="desk-live">
              <div className="mb-desk-ava">
                <PixelAvatar seed="ada" level={8} size={56} />
              </div>
              <div className="t">18:42</div>
              <div className="mb-who">Ada</div>
              <div className="plank" />
            </div>
            <div className="mb-desk idle" data-testid="desk-idle">
              <div className="mb-desk-ava">
                <PixelAvatar seed="kenta" level={3} size={56} />
              </div>
              <div className="t" />
              <div className="mb-who">Kenta</div>
              <div className="plank" />
            </div>
          </div>
        </div>
        <div className="mb-panel">
          <h3 className="mb-h">Chat</h3>
          <div className="mb-chat">
            <div className="mb-chat-log">
              <div className="mb-msg">
                <b>Kenta</b> anyone up for a 50 minute round?
              </div>
              <div className="mb-msg me">
                <b>You</b> in!
              </div>
            </div>
            <textarea className="velmo-textarea" data-velmo-autosize="" data-max-rows="4" rows={1} aria-label="Message" />
          </div>
        </div>
        <div className="mb-panel">
          <h3 className="mb-h">Statistics</h3>
          <div className="mb-bars">
            {[30, 80, 10, 55, 0, 100, 65].map((h, i) => (
              <div key={i} className={`col${i === 6 ? ' today' : ''}`}>
                <div className="bar" style={{ height: `${h}%` }} />
                <span>{['M', 'T', 'W', 'T', 'F', 'S', 'S'][i]}</span>
              </div>
            ))}
          </div>
          <div className="mb-heat" style={{ marginTop: 14 }}>
            {Array.from({ length: 70 }, (_, i) => (
              <div key={i} className={['', 'l1', 'l2', 'l3', 'l4'][(i * 7) % 5]} />
            ))}
          </div>
        </div>
      </div>
      <div className="mb-ach-grid">
        <div className="mb-ach done">
          <div className="mb-ach-ic">
            <PixelIcon name="trophy" size={22} />
          </div>
          <div>
            <b>First focus</b> <span className="mb-ach-ok">✓</span>
            <div className="velmo-small velmo-muted">Finish one session</div>
          </div>
        </div>
        <div className="mb-ach">
          <div className="mb-ach-ic">
            <PixelIcon name="flame" size={22} />
          </div>
          <div>
            <b>Week streak</b>
            <div className="velmo-small velmo-muted">Study 7 days in a row</div>
          </div>
        </div>
      </div>
      <div className="mb-list">
        <div className="mb-row mb-task">
          <input type="checkbox" className="velmo-checkbox" aria-label="Done" />
          <span className="grow name">Read chapter 5</span>
        </div>
        <div className="mb-row mb-task done">
          <input type="checkbox" className="velmo-checkbox" aria-label="Done" defaultChecked />
          <span className="grow name">Essay outline</span>
        </div>
      </div>
      <div className="mb-scene-grid">
        <div className="mb-scene-card on" data-testid="scene-card-on">
          <div className="mb-scene-thumb">
            <PixelScene id="coffee" progress={0.8} running={false} />
          </div>
          <div className="mb-scene-meta">
            <div className="name">Coffee shop with a long name</div>
          </div>
          <div className="mb-scene-actions">
            <button type="button" className="velmo-button velmo-button-xs">
              Edit
            </button>
          </div>
        </div>
        <div className="mb-scene-card">
          <div className="mb-scene-thumb">
            <PixelScene id="rain" progress={0.3} running={false} />
          </div>
          <div className="mb-scene-meta">
            <div className="name">Rain</div>
          </div>
          <div className="mb-scene-actions">
            <button type="button" className="velmo-button velmo-button-xs">
              Use
            </button>
          </div>
        </div>
      </div>
      <div className="mb-editor" tabIndex={-1} data-testid="editor">
        <div className="mb-ed-main">
          <div className="mb-ed-bar">
            <div className="velmo-glass-toolbar">
              <button type="button" className="velmo-glass-chip" aria-pressed="true">
                <PixelIcon name="pencil" size={16} />
              </button>
              <button type="button" className="velmo-glass-chip" aria-pressed="false">
                <PixelIcon name="eraser" size={16} />
              </button>
            </div>
            <input type="color" className="mb-ed-color" defaultValue="#7be0ad" aria-label="Colour" />
          </div>
          <div className="mb-ed-canvaswrap">
            <canvas className="mb-ed-canvas" width={32} height={32} />
          </div>
          <div className="mb-ed-palette">
            {['#120e1f', '#2a2038', '#7be0ad', '#6cc6ff', '#ffd166', '#ff7a90', '#c4a3ff', '#ffa94d'].map((c) => (
              <button key={c} type="button" aria-label={c} style={{ background: c, border: 0 }} />
            ))}
          </div>
        </div>
        <div className="mb-ed-side">
          <div className="mb-ed-preview">
            <PixelScene id="coffee" progress={1} running={false} />
          </div>
        </div>
      </div>
      <div className="mb-auth" style={{ minHeight: 0, height: 'auto' }}>
        <div className="mb-auth-card mb-panel">
          <div className="mb-auth-hero">
            <PixelAvatar seed="welcome" level={20} size={96} />
          </div>
          <h3 className="mb-title">Mossbright</h3>
          <p className="mb-loading">Loading…</p>
        </div>
      </div>
      {toast && (
        <div className="mb-toast" role="status" onClick={() => setToast(null)}>
          {toast}
        </div>
      )}
      {focus && (
        <div className="mb-focus">
          <button type="button" className="velmo-button velmo-button-ghost mb-focus-x" onClick={() => setFocus(false)}>
            <PixelIcon name="close" size={18} /> Exit
          </button>
          <div className="mb-focus-scene">
            <PixelScene id="coffee" progress={0.5} running />
          </div>
          <div className="mb-clock">24:59</div>
        </div>
      )}
    </section>
  );
}
