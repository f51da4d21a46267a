// @vitest-environment jsdom
// Each table the settings screen shows has one source: the timer's settings
// ranges, the stored keys and the kit's themes. These fail when a copy drifts.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { THEME_NAMES } from '../../../kit/src/themes.mjs';
import { PENDING_KEY as OAUTH_PENDING_KEY } from '../../cloud/localOAuth';
import { storeCustomScene } from '../../pixel/scenes/sceneStore';
import { REMINDER_CHECK_MS, ReminderLoop } from '../../timer/alerts/reminders';
import { MUTED_KEY } from '../../timer/ambient/engine';
import { storeAmbientSettings, loadAmbientSettings } from '../../timer/ambient/settings';
import { CONFIG_KEY, DEFAULT_CONFIG, loadConfig, NUMBER_SETTINGS, saveConfig, saveScene, type NumberSettingKey } from '../../timer/config';
import { addPending } from '../../timer/recording/pendingSessions';
import { rememberSubject } from '../../timer/recording/subjects';
import { TimerProvider } from '../../timer/TimerContext';
import { TimerStore } from '../../timer/timerStore';
import { FakeClock, MemoryStorage } from '../../base/testing/fakeClock';
import { applyStyle, applyTheme, DEFAULT_UI_PREFS, saveUiPrefs } from '../prefs';
import { AppearancePanel } from './AppearancePanel';
import { BACKUP_KEYS, KEPT_KEY_PREFIXES, readBackup, RESET_KEYS, restoreBackup } from './backup';
import { DAILY_GOAL_FIELD, numberFieldValue, TIMER_FIELDS } from './numberFields';
import { GoalsSoundPanel, TimerPanel } from './TimerPanels';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
  localStorage.clear();
});

function draw(node: React.ReactNode): HTMLElement {
  const host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root!.render(node));
  return host;
}

describe('timer settings', () => {
  it("offer each number input with the table's range and step", () => {
    const timer = new TimerStore({ storage: new MemoryStorage() });
    const host = draw(
      <TimerProvider store={timer}>
        <TimerPanel />
        <GoalsSoundPanel />
      </TimerProvider>,
    );
    const shown = [...host.querySelectorAll<HTMLInputElement>('input[type="number"], input[type="range"]')].map((i) => [
      i.getAttribute('aria-label') ?? i.id,
      { min: Number(i.min), max: Number(i.max), step: Number(i.step) },
    ]);
    const byKey: Record<string, NumberSettingKey> = {
      ...Object.fromEntries([...TIMER_FIELDS, DAILY_GOAL_FIELD].map((f) => [f.label, f.key])),
      'mb-set-volume': 'volume',
    };
    expect(shown.map(([name]) => byKey[name as string]).sort()).toEqual(Object.keys(NUMBER_SETTINGS).sort());
    for (const [name, range] of shown) {
      const { min, max, step } = NUMBER_SETTINGS[byKey[name as string]!];
      expect(range, String(name)).toEqual({ min, max, step });
    }
    timer.dispose();
  });

  it('keep every default inside its range', () => {
    for (const [key, { min, max }] of Object.entries(NUMBER_SETTINGS)) {
      const value = DEFAULT_CONFIG[key as NumberSettingKey];
      expect(value >= min && value <= max, key).toBe(true);
    }
  });

  // The same value typed, stored and restored from a backup is kept the same way.
  const cases = Object.entries(NUMBER_SETTINGS).flatMap(([key, { min, max }]) => [
    [key as NumberSettingKey, min - 1, min],
    [key as NumberSettingKey, max + 5, max],
    [key as NumberSettingKey, -40, min],
    [key as NumberSettingKey, max * 100, max],
    [key as NumberSettingKey, min + 1, min + 1],
  ] as const);

  it.each(cases)('%s = %d is kept as %d, stored, restored or typed', (key, value, kept) => {
    const stored = new MemoryStorage();
    stored.setItem(CONFIG_KEY, JSON.stringify({ [key]: value }));
    expect(loadConfig(stored)[key]).toBe(kept);

    const restored = new MemoryStorage();
    const entries = readBackup(JSON.stringify({ app: 'mossbright', version: 1, data: { [CONFIG_KEY]: JSON.stringify({ [key]: value, sound: false }) } }));
    expect(entries && restoreBackup(entries, restored)).toBe(true);
    expect(JSON.parse(restored.getItem(CONFIG_KEY)!)).toEqual({ [key]: kept, sound: false });
    expect(loadConfig(restored)[key]).toBe(kept);

    const field = [...TIMER_FIELDS, DAILY_GOAL_FIELD].find((f) => f.key === key);
    if (field && value !== 0) expect(numberFieldValue(field, String(value))).toBe(kept);
  });

  it('a backup whose settings are in range is restored as the exact text it holds', () => {
    const text = '{"focusMin":50,"dailyGoalMin":90, "extra":1}';
    expect(readBackup(JSON.stringify({ app: 'mossbright', version: 1, data: { [CONFIG_KEY]: text } }))).toEqual([[CONFIG_KEY, text]]);
  });
});

describe('stored keys', () => {
  const uiRoot = join(import.meta.dirname, '../..');
  function sources(dir: string): string[] {
    return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
      const path = join(dir, e.name);
      if (e.isDirectory()) return ['node_modules', 'dist', 'testing'].includes(e.name) ? [] : sources(path);
      return /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) ? [path] : [];
    });
  }
  const withoutComments = (text: string) => text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`])\/\/.*$/gm, '$1');

  /** Every quoted "mb." text in the app's code, with the line it stands on. */
  const literals = sources(uiRoot).flatMap((file) =>
    withoutComments(readFileSync(file, 'utf8'))
      .split('\n')
      .flatMap((line) => [...line.matchAll(/(['"`])(mb\.[^'"`]*)\1/g)].map((m) => ({ file: relative(uiRoot, file), line: line.trim(), key: m[2]! }))),
  );

  it('are written only where their owner exports them', () => {
    expect(literals.length).toBeGreaterThan(0);
    const elsewhere = literals.filter(({ line }) => !/^export const [A-Z_]+ = ['"`]mb\.[^'"`]*['"`];$/.test(line));
    expect(elsewhere).toEqual([]);
  });

  /** What becomes of a key: backed up, removed by a reset, kept by both, or in session storage (gone with the window). */
  const SESSION_KEYS: string[] = [MUTED_KEY, OAUTH_PENDING_KEY];
  const covered = (key: string) =>
    (BACKUP_KEYS as readonly string[]).includes(key) ||
    (RESET_KEYS as readonly string[]).includes(key) ||
    KEPT_KEY_PREFIXES.some((prefix) => key.startsWith(prefix)) ||
    SESSION_KEYS.includes(key);

  it('each have their fate in the backup module', () => {
    expect(literals.filter(({ key }) => !covered(key))).toEqual([]);
  });

  it('written by the owners are all covered, and the settings among them come back from a backup', () => {
    const storage = new MemoryStorage();
    saveConfig({ ...DEFAULT_CONFIG, focusMin: 40 }, storage);
    saveScene('rain', storage);
    saveUiPrefs({ ...DEFAULT_UI_PREFS, fontSize: 18 }, storage);
    applyTheme('nord', document.createElement('html'), storage);
    applyStyle('orchard', storage, () => undefined);
    storeAmbientSettings(loadAmbientSettings(storage), storage);
    rememberSubject('Maths', storage);
    addPending('u1', { id: 'abcdefgh12', seconds: 600, mode: 'focus', subject: '', taskId: null }, storage);
    const clock = new FakeClock(new Date(2026, 0, 5, 21, 10).getTime());
    const timer = new TimerStore({ clock, storage: new MemoryStorage() });
    timer.setCfg({ reminder: '21:00', streakTime: '21:00' });
    const profile = { uid: 'u1', totalSeconds: 600, todayKey: '', todaySeconds: 0, streak: 2, lastDay: '2026-01-04', longestSession: 600 };
    const loop = new ReminderLoop({
      timer,
      say: () => undefined,
      profiles: { getSnapshot: () => ({ user: {}, profile }) },
      notify: () => true,
      clock,
      storage,
    });
    loop.start();
    clock.advance(REMINDER_CHECK_MS);
    loop.stop();
    timer.dispose();
    // The scene store writes to the page's own storage.
    expect(storeCustomScene({ id: 'custom_1', name: 'Desk', size: 16, pixels: '0'.repeat(256), bg: '#112233', reveal: false, createdAt: 1 })).toBe('saved');
    const written = [...storage.map.keys(), ...Object.keys(localStorage)];
    expect(written.filter((key) => !covered(key))).toEqual([]);
    // Every backed-up key is one an owner really writes.
    expect(BACKUP_KEYS.filter((key) => !written.includes(key))).toEqual([]);
  });
});

describe('themes', () => {
  const offered = () => {
    const host = draw(<AppearancePanel accent="#7be0ad" accentChosen={false} fontSize={17} change={() => undefined} />);
    return [...host.querySelectorAll<HTMLOptionElement>('#mb-set-theme option')].map((o) => o.value);
  };

  it("are the kit's table, in its order", () => {
    expect(offered()).toEqual([...THEME_NAMES]);
  });

  it('a theme added to the kit is offered by the settings', () => {
    const names = THEME_NAMES as string[];
    names.push('planted-dusk');
    try {
      expect(offered()).toContain('planted-dusk');
    } finally {
      names.pop();
    }
  });
});
