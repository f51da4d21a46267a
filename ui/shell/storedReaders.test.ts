// Everything the app keeps in local storage can be hand-edited, half written
// or left by another version. Each reader is fed random text and random JSON
// under its key and must answer with a value of the shape its callers rely on,
// never throw. The same goes for the backup file and the scene share code,
// which come from outside the app.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { decodeSceneCode, encodeSceneCode, SHARE_CODE_PREFIX } from '../pixel/scenes/shareCode';
import { isValidCustomScene } from '../pixel/scenes/customScene';
import { CONFIG_KEY, DEFAULT_CONFIG, loadConfig, loadScene, SCENE_KEY } from '../timer/config';
import { AMBIENT_CHANNELS } from '../timer/ambient/channels';
import { AMBIENT_KEY, loadAmbientSettings } from '../timer/ambient/settings';
import { MAX_PENDING, pendingKey, readPending } from '../timer/recording/pendingSessions';
import { MAX_SUBJECTS, recentSubjects, SUBJECTS_KEY } from '../timer/recording/subjects';
import { FakeClock, MemoryStorage } from '../base/testing/fakeClock';
import { TimerStore } from '../timer/timerStore';
import { FONT_SIZE_MAX, FONT_SIZE_MIN, isTheme, loadUiPrefs, storedStyle, storedTheme, STYLE_KEY, THEME_KEY, UI_PREFS_KEY } from './prefs';
import { BACKUP_APP, BACKUP_KEYS, readBackup, restoreBackup } from './settings/backup';

/** Text of every kind a stored value could hold: JSON of any shape, near-JSON, plain junk. */
const storedText = fc.oneof(
  fc.json(),
  fc.string(),
  fc.anything().map((v) => {
    try {
      return JSON.stringify(v) ?? 'undefined';
    } catch {
      return String(v);
    }
  }),
  fc.json().map((j) => j.slice(0, Math.max(0, j.length - 1))), // cut short
  fc.constantFrom('', 'null', '[]', '{}', 'NaN', '1e999', '{"__proto__":{"x":1}}', '\u0000', '"\ud800"',
    '{"focusMin":1e999,"fontSize":-1e999,"master":1e999,"levels":{"rain":1e999}}'),
);

/** Objects with the right field names and values of any kind. */
function objectWith(fields: readonly string[]): fc.Arbitrary<string> {
  return fc
    .dictionary(fc.constantFrom(...fields), fc.oneof(fc.jsonValue(), fc.constantFrom(1e308, -1, 0, 0.5, '25', true)))
    .map((o) => JSON.stringify(o));
}

function storageWith(key: string, text: string): MemoryStorage {
  const storage = new MemoryStorage();
  storage.setItem(key, text);
  return storage;
}

// A fixed seed keeps a run repeatable; change it locally to explore further.
fc.configureGlobal({ seed: 20261216 });
const RUNS = { numRuns: 300 };

describe('stored settings survive any text under their key', () => {
  it('timer settings keep every field of the default kind', () => {
    const text = fc.oneof(storedText, objectWith(Object.keys(DEFAULT_CONFIG)));
    fc.assert(
      fc.property(text, (t) => {
        const cfg = loadConfig(storageWith(CONFIG_KEY, t));
        expect(Object.keys(cfg).sort()).toEqual(Object.keys(DEFAULT_CONFIG).sort());
        for (const [key, value] of Object.entries(cfg)) {
          const kind = typeof DEFAULT_CONFIG[key as keyof typeof DEFAULT_CONFIG];
          expect(typeof value).toBe(kind);
          if (kind === 'number') expect(Number.isFinite(value)).toBe(true);
        }
      }),
      RUNS,
    );
  });

  it('a timer made over garbage settings starts and keeps a readable clock', () => {
    fc.assert(
      fc.property(fc.oneof(storedText, objectWith(Object.keys(DEFAULT_CONFIG))), fc.string(), (cfg, scene) => {
        const storage = storageWith(CONFIG_KEY, cfg);
        storage.setItem(SCENE_KEY, scene);
        const clock = new FakeClock();
        const store = new TimerStore({ clock, storage });
        store.start();
        clock.advance(1000);
        const state = store.getSnapshot();
        // Ranges are the settings screen's job; whatever lengths are stored,
        // the clock and the progress bar stay numbers.
        expect(Number.isNaN(state.display)).toBe(false);
        expect(state.progress >= 0 && state.progress <= 1).toBe(true);
        expect(state.scene.length).toBeGreaterThan(0);
      }),
      { numRuns: 100 },
    );
  });

  it('the scene id is text, never empty', () => {
    fc.assert(
      fc.property(fc.string(), (t) => {
        expect(loadScene(storageWith(SCENE_KEY, t)).length).toBeGreaterThan(0);
      }),
      RUNS,
    );
  });

  it('look preferences stay in their ranges', () => {
    const text = fc.oneof(storedText, objectWith(['accent', 'fontSize', 'alwaysOnTop']));
    fc.assert(
      fc.property(text, (t) => {
        const prefs = loadUiPrefs(storageWith(UI_PREFS_KEY, t));
        expect(prefs.accent).toMatch(/^#[0-9a-f]{6}$/);
        expect(Number.isInteger(prefs.fontSize) && prefs.fontSize >= FONT_SIZE_MIN && prefs.fontSize <= FONT_SIZE_MAX).toBe(true);
        expect(typeof prefs.alwaysOnTop).toBe('boolean');
        const theme = storedTheme(storageWith(THEME_KEY, t));
        expect(theme === null || isTheme(theme)).toBe(true);
        const style = storedStyle(storageWith(STYLE_KEY, t));
        expect(style === null || typeof style === 'string').toBe(true);
      }),
      RUNS,
    );
  });

  it('ambient levels are whole percentages for every channel', () => {
    const levels = objectWith(AMBIENT_CHANNELS.map((c) => c.id));
    const text = fc.oneof(
      storedText,
      fc.record({ levels: fc.oneof(levels.map((l) => JSON.parse(l) as unknown), fc.jsonValue()), master: fc.jsonValue(), onlyWhileRunning: fc.jsonValue() }).map((o) => JSON.stringify(o)),
    );
    const isPercent = (n: number) => Number.isInteger(n) && n >= 0 && n <= 100;
    fc.assert(
      fc.property(text, (t) => {
        const s = loadAmbientSettings(storageWith(AMBIENT_KEY, t));
        expect(Object.keys(s.levels).sort()).toEqual(AMBIENT_CHANNELS.map((c) => c.id).sort());
        for (const level of Object.values(s.levels)) expect(isPercent(level)).toBe(true);
        expect(isPercent(s.master)).toBe(true);
        expect(typeof s.onlyWhileRunning).toBe('boolean');
      }),
      RUNS,
    );
  });

  it('recent subjects are at most eight texts', () => {
    fc.assert(
      fc.property(fc.oneof(storedText, fc.array(fc.jsonValue()).map((a) => JSON.stringify(a))), (t) => {
        const subjects = recentSubjects(storageWith(SUBJECTS_KEY, t));
        expect(subjects.length).toBeLessThanOrEqual(MAX_SUBJECTS);
        for (const s of subjects) expect(typeof s).toBe('string');
      }),
      RUNS,
    );
  });

  it('waiting sessions are only well-formed ones, each id once, at most the bound', () => {
    const entry = fc.record(
      { id: fc.oneof(fc.string(), fc.stringMatching(/^[A-Za-z0-9]{20}$/)), seconds: fc.oneof(fc.integer(), fc.double()), mode: fc.constantFrom('focus', 'pomodoro', 'stopwatch', 'x'), subject: fc.jsonValue(), taskId: fc.oneof(fc.constant(null), fc.string()) },
      { requiredKeys: [] },
    );
    const text = fc.oneof(storedText, fc.array(entry, { maxLength: 80 }).map((a) => JSON.stringify(a)));
    fc.assert(
      fc.property(text, (t) => {
        const list = readPending('u1', storageWith(pendingKey('u1'), t));
        expect(list.length).toBeLessThanOrEqual(MAX_PENDING);
        expect(new Set(list.map((s) => s.id)).size).toBe(list.length);
        for (const s of list) {
          expect(Number.isInteger(s.seconds) && s.seconds >= 60).toBe(true);
          expect(typeof s.subject).toBe('string');
        }
      }),
      RUNS,
    );
  });
});

describe('files and codes from outside', () => {
  it('a backup file is refused or restores only texts its readers accept', () => {
    const data = fc.dictionary(fc.oneof(fc.constantFrom(...BACKUP_KEYS), fc.string()), fc.oneof(storedText, fc.jsonValue()) as fc.Arbitrary<unknown>);
    const file = fc.oneof(
      storedText,
      fc.record({ app: fc.oneof(fc.constant(BACKUP_APP), fc.string()), version: fc.jsonValue(), data }).map((o) => JSON.stringify(o)),
    );
    fc.assert(
      fc.property(file, (text) => {
        const entries = readBackup(text);
        if (entries === null) return;
        const storage = new MemoryStorage();
        expect(restoreBackup(entries, storage)).toBe(true);
        for (const [key] of entries) expect(BACKUP_KEYS).toContain(key);
        // What was restored reads back without surprises.
        expect(() => [loadConfig(storage), loadUiPrefs(storage), loadAmbientSettings(storage), recentSubjects(storage), loadScene(storage)]).not.toThrow();
      }),
      RUNS,
    );
  });

  it('a share code is refused or gives a valid scene; a valid scene survives the trip', () => {
    const code = fc.oneof(
      fc.string(),
      fc.string().map((s) => SHARE_CODE_PREFIX + s),
      fc.base64String().map((s) => SHARE_CODE_PREFIX + s),
      fc.jsonValue().map((v) => SHARE_CODE_PREFIX + btoa(unescape(encodeURIComponent(JSON.stringify(v) ?? '')))),
    );
    fc.assert(
      fc.property(code, (c) => {
        const scene = decodeSceneCode(c);
        if (scene === null) return;
        expect(isValidCustomScene(scene)).toBe(true);
        const again = decodeSceneCode(encodeSceneCode(scene));
        expect(again && { ...again, id: scene.id }).toEqual(scene);
      }),
      RUNS,
    );
  });
});
