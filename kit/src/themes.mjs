// The theme table: one row per `data-theme` name. The stylesheet's theme
// rules are generated from it and the contrast test reads it, so a colour is
// written down exactly once.
//
// bg       page background                   (--velmo-bg)
// panel    panel background                  (--velmo-panel)
// surface  second surface: rows, cards, tracks (--velmo-surface-border)
// ink      body text                         (--velmo-colors-stone-100)
// mute     secondary text                    (--velmo-colors-slate-400)
// Colours may carry an alpha byte; panel is laid over bg and surface over panel.

export const THEMES = [
  { name: 'dark', bg: '#12161c', panel: '#1b2129', surface: '#27303a', ink: '#f5f5f4', mute: '#a3adbb', zinc: '#18181b', mint: '#7be0ad', sky: '#6cc6ff', coral: '#ff7a90', gold: '#ffd166', lavender: '#c4a3ff', orange: '#ffa94d' },
  { name: 'midnight', bg: '#0b1020', panel: '#131a33', surface: '#1f2849', ink: '#eef2ff', mute: '#a7b2d8', zinc: '#0f1326', mint: '#6fe3c1', sky: '#7cb8ff', coral: '#ff7f9c', gold: '#ffd479', lavender: '#b9a7ff', orange: '#ffae6b' },
  { name: 'amoled', bg: '#000000', panel: '#0b0b0b', surface: '#1a1a1a', ink: '#ffffff', mute: '#a8a8a8', zinc: '#050505', mint: '#7be0ad', sky: '#5cc8ff', coral: '#ff6b81', gold: '#ffd166', lavender: '#c4a3ff', orange: '#ffa94d' },
  { name: 'graphite', bg: '#1c1d1f', panel: '#26282b', surface: '#34373b', ink: '#f2f2f0', mute: '#b3b6bb', zinc: '#202123', mint: '#8fd9b6', sky: '#8cc4ec', coral: '#f08a98', gold: '#e9cf7a', lavender: '#c2b2e8', orange: '#f0aa66' },
  { name: 'unix', bg: '#070c07', panel: '#0d170e', surface: '#142a16', ink: '#d6ffd6', mute: '#8ccf8c', zinc: '#050805', mint: '#39ff88', sky: '#5fe3ff', coral: '#ff6e6e', gold: '#e6ff5c', lavender: '#b8a0ff', orange: '#ffb347', mono: true },
  { name: 'dracula', bg: '#21222c', panel: '#282a36', surface: '#363949', ink: '#f8f8f2', mute: '#b1b8d8', zinc: '#191a21', mint: '#50fa7b', sky: '#8be9fd', coral: '#ff5577', gold: '#f1fa8c', lavender: '#bd93f9', orange: '#ffb86c' },
  { name: 'nord', bg: '#2e3440', panel: '#3b4252', surface: '#454f63', ink: '#eceff4', mute: '#c5cddc', zinc: '#272c36', mint: '#a3be8c', sky: '#88c0d0', coral: '#e08790', gold: '#ebcb8b', lavender: '#b48ead', orange: '#d08770' },
  { name: 'forest', bg: '#0f1a14', panel: '#16251d', surface: '#213629', ink: '#eef6ee', mute: '#a9c4ae', zinc: '#0c140f', mint: '#86e3a2', sky: '#7cc6d8', coral: '#ff8a7a', gold: '#e8cf6a', lavender: '#bfb1ec', orange: '#f2a65a' },
  { name: 'violet', bg: '#17112a', panel: '#21183a', surface: '#2f2452', ink: '#f4efff', mute: '#bdb0dc', zinc: '#120d21', mint: '#7be0c5', sky: '#8fb8ff', coral: '#ff7fa8', gold: '#ffd37a', lavender: '#cfa8ff', orange: '#ffab70' },
  { name: 'ocean', bg: '#071a26', panel: '#0d2636', surface: '#15374d', ink: '#e8f6ff', mute: '#a2c4d9', zinc: '#05131c', mint: '#5fe0c0', sky: '#5cc9ff', coral: '#ff8075', gold: '#ffd27a', lavender: '#a9b4ff', orange: '#ffa45c' },
  { name: 'sunset', bg: '#221321', panel: '#311b2d', surface: '#43243b', ink: '#fff1e8', mute: '#dcb2b2', zinc: '#1a0f19', mint: '#8fe3b0', sky: '#82c4ff', coral: '#ff6f7d', gold: '#ffc35c', lavender: '#e0a6ff', orange: '#ff9a4d' },
  { name: 'rose', bg: '#1e1216', panel: '#2b1920', surface: '#3c232d', ink: '#fff0f3', mute: '#d9abb8', zinc: '#170d11', mint: '#8fe0bb', sky: '#8cc2f5', coral: '#ff7a9c', gold: '#ffcf85', lavender: '#e3a8e8', orange: '#ffa07a' },
  { name: 'mint-dark', bg: '#0d1a17', panel: '#132520', surface: '#1b342d', ink: '#eafff6', mute: '#9fcbb9', zinc: '#0a1411', mint: '#5ff0b0', sky: '#6fd0f0', coral: '#ff8a8a', gold: '#f0d070', lavender: '#b6b4ff', orange: '#f5a862' },
  { name: 'lavender-dark', bg: '#18152a', panel: '#221d38', surface: '#2e2849', ink: '#f3efff', mute: '#b8aed9', zinc: '#131122', mint: '#9ae6c8', sky: '#98bfff', coral: '#ff8fb0', gold: '#ffd98a', lavender: '#c4a3ff', orange: '#ffb27a' },
  { name: 'cyber', bg: '#0a0014', panel: '#150427', surface: '#24093d', ink: '#f0f8ff', mute: '#b3a6d9', zinc: '#07000f', mint: '#00ffa3', sky: '#00e5ff', coral: '#ff2e88', gold: '#ffe600', lavender: '#b26bff', orange: '#ff8a00' },
  { name: 'ember', bg: '#1a0f0a', panel: '#261610', surface: '#371f16', ink: '#fff3ea', mute: '#d3ad97', zinc: '#140b07', mint: '#8ee0a0', sky: '#7ab8ff', coral: '#ff6a4d', gold: '#ffb347', lavender: '#d7a6ff', orange: '#ff7b2e' },
  { name: 'liquid-glass-dark', bg: '#0c1118', panel: '#1c2636cc', surface: '#ffffff1f', ink: '#f4f8ff', mute: '#b4c0d2', zinc: '#0a0d12', mint: '#7be0ad', sky: '#78c8ff', coral: '#ff7a90', gold: '#ffd166', lavender: '#c4a3ff', orange: '#ffa94d', glass: true },
];

export const THEME_NAMES = THEMES.map((t) => t.name);

/** Parses "#rgb", "#rrggbb" or "#rrggbbaa" into [r, g, b, a] with a in 0..1. */
export function parseHex(hex) {
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(hex);
  if (!m) throw new Error(`not a hex colour: ${hex}`);
  let h = m[1];
  if (h.length === 3) h = [...h].map((c) => c + c).join('');
  const n = (i) => parseInt(h.slice(i, i + 2), 16);
  return [n(0), n(2), n(4), h.length === 8 ? n(6) / 255 : 1];
}

/** Lays a possibly translucent colour over an opaque one. */
export function over(top, below) {
  const [r, g, b, a] = top;
  return [0, 1, 2].map((i) => Math.round([r, g, b][i] * a + below[i] * (1 - a))).concat(1);
}

function luminance([r, g, b]) {
  const lin = (c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

/** WCAG contrast ratio of two opaque colours. */
export function contrast(a, b) {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

/** The opaque colours a theme's text actually sits on. */
export function surfacesOf(theme) {
  const bg = parseHex(theme.bg);
  const panel = over(parseHex(theme.panel), bg);
  const surface = over(parseHex(theme.surface), panel);
  return { bg, panel, surface };
}

/** CSS custom properties of one theme. */
export function themeVariables(t) {
  return {
    '--velmo-bg': t.bg,
    '--velmo-panel': t.panel,
    '--velmo-surface-border': t.surface,
    '--velmo-colors-stone-100': t.ink,
    '--velmo-colors-slate-400': t.mute,
    '--velmo-colors-zinc-900': t.zinc,
    '--velmo-colors-mint': t.mint,
    '--velmo-colors-sky': t.sky,
    '--velmo-colors-coral': t.coral,
    '--velmo-colors-gold': t.gold,
    '--velmo-colors-lavender': t.lavender,
    '--velmo-colors-orange': t.orange,
  };
}

/** The stylesheet block that declares every theme; "dark" is also the default. */
export function themeCss() {
  const block = (selector, t) =>
    `${selector} {\n${Object.entries(themeVariables(t))
      .map(([k, v]) => `  ${k}: ${v};`)
      .join('\n')}${t.mono ? '\n  --velmo-font: ui-monospace, "Cascadia Mono", "DejaVu Sans Mono", Consolas, monospace;' : ''}\n  color-scheme: dark;\n}`;
  return THEMES.map((t) =>
    block(t.name === 'dark' ? `:root, [data-theme="dark"]` : `[data-theme="${t.name}"]`, t),
  ).join('\n');
}
