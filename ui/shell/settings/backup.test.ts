import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../../base/testing/fakeClock';
import {
  backupFileName,
  buildBackup,
  MAX_BACKUP_BYTES,
  readBackup,
  readBackupFile,
  resetLocalSettings,
  restoreBackup,
} from './backup';

const CFG = '{"focusMin":50,"dailyGoalMin":90}';
const SCENES = '[{"id":"c1","name":"Desk"}]';

function storageWith(entries: Record<string, string>): MemoryStorage {
  const s = new MemoryStorage();
  for (const [k, v] of Object.entries(entries)) s.setItem(k, v);
  return s;
}

const file = (data: unknown, app: unknown = 'mossbright') => JSON.stringify({ app, version: 1, data });

describe('buildBackup', () => {
  it('holds the exact stored texts of the present backup keys, in key order, with two-space indentation', () => {
    const storage = storageWith({
      'mb.subjects': '["Maths"]',
      'mb.theme': 'nord',
      'mb.cfg': CFG,
      'mb.reminded': '2026-01-01',
      'other.key': 'x',
    });
    const text = buildBackup(storage);
    expect(text).toBe(
      '{\n  "app": "mossbright",\n  "version": 1,\n  "data": {\n' +
        `    "mb.cfg": ${JSON.stringify(CFG)},\n    "mb.theme": "nord",\n    "mb.subjects": "[\\"Maths\\"]"\n  }\n}`,
    );
  });

  it('is read back by readBackup into the same entries', () => {
    const storage = storageWith({ 'mb.cfg': CFG, 'mb.scenes': SCENES, 'mb.style': 'orchard', 'mb.scene': 'rain' });
    expect(readBackup(buildBackup(storage))).toEqual([
      ['mb.cfg', CFG],
      ['mb.scene', 'rain'],
      ['mb.style', 'orchard'],
      ['mb.scenes', SCENES],
    ]);
  });
});

it('names the file after the UTC date', () => {
  // 23:30 on the 31st at UTC-5 is already the 1st in UTC
  expect(backupFileName(new Date('2026-01-01T04:30:00Z'))).toBe('mossbright-backup-2026-01-01.json');
});

describe('readBackup refuses', () => {
  const good = file({ 'mb.cfg': CFG, 'mb.theme': 'nord' });
  it.each([
    ['text that is not JSON', 'hello'],
    ['a truncated file', good.slice(0, good.length - 5)],
    ['an empty file', ''],
    ['a JSON array', '[1,2,3]'],
    ['JSON null', 'null'],
    ['another app', file({ 'mb.cfg': CFG }, 'otherapp')],
    ['no app', JSON.stringify({ version: 1, data: {} })],
    ['data as an array', JSON.stringify({ app: 'mossbright', version: 1, data: ['mb.cfg'] })],
    ['data as text', JSON.stringify({ app: 'mossbright', version: 1, data: '{}' })],
    ['a number where stored text belongs', file({ 'mb.theme': 'nord', 'mb.cfg': 5 })],
    ['an object where stored text belongs', file({ 'mb.cfg': { focusMin: 5 } })],
    ['timer settings that are not a JSON object', file({ 'mb.cfg': '[1]' })],
    ['an unknown theme', file({ 'mb.theme': 'neon' })],
    ['a style other than orchard', file({ 'mb.style': '' })],
    ['scenes that are not a list', file({ 'mb.scenes': '{}' })],
    ['subjects holding numbers', file({ 'mb.subjects': '[1,2]' })],
    ['a partly valid file: good timer settings, broken ambient mix', file({ 'mb.cfg': CFG, 'mb.ambient': '{"rain":' })],
  ])('%s', (_, text) => {
    expect(readBackup(text)).toBeNull();
  });
});

describe('readBackup accepts', () => {
  it.each([
    ['an empty data object', file({}), []],
    ['any version', JSON.stringify({ app: 'mossbright', version: 7, data: { 'mb.theme': 'rose' } }), [['mb.theme', 'rose']]],
    ['names that are not backup keys, ignored', file({ 'mb.reminded': 5, 'x': 'y', 'mb.theme': 'rose' }), [['mb.theme', 'rose']]],
  ])('%s', (_, text, entries) => {
    expect(readBackup(text)).toEqual(entries);
  });
});

describe('readBackupFile', () => {
  it('refuses a file over 5 MB without reading it, even when its content is a backup', async () => {
    const text = file({ 'mb.theme': 'nord' }) + ' '.repeat(MAX_BACKUP_BYTES);
    let read = false;
    const big = { size: new Blob([text]).size, text: async () => ((read = true), text) };
    expect(await readBackupFile(big)).toBeNull();
    expect(read).toBe(false);
    expect(await readBackupFile(new Blob([file({ 'mb.theme': 'nord' })]))).toEqual([['mb.theme', 'nord']]);
  });

  it('refuses a file that cannot be read', async () => {
    expect(await readBackupFile({ size: 10, text: () => Promise.reject(new Error('gone')) })).toBeNull();
  });
});

describe('restoreBackup', () => {
  it('writes the entries and keeps keys the backup does not name', () => {
    const storage = storageWith({ 'mb.scenes': SCENES, 'mb.theme': 'dark' });
    expect(restoreBackup([['mb.cfg', CFG], ['mb.theme', 'nord']], storage)).toBe(true);
    expect(Object.fromEntries(storage.map)).toEqual({ 'mb.scenes': SCENES, 'mb.theme': 'nord', 'mb.cfg': CFG });
  });

  it('puts the earlier values back when storage refuses a write half-way', () => {
    const storage = storageWith({ 'mb.cfg': '{"focusMin":25}' });
    const original = storage.setItem.bind(storage);
    storage.setItem = (key, value) => {
      if (key === 'mb.scenes' && value === SCENES) throw new Error('quota');
      original(key, value);
    };
    const ok = restoreBackup([['mb.cfg', CFG], ['mb.theme', 'nord'], ['mb.scenes', SCENES]], storage);
    expect(ok).toBe(false);
    expect(Object.fromEntries(storage.map)).toEqual({ 'mb.cfg': '{"focusMin":25}' });
  });
});

describe('resetLocalSettings', () => {
  it('removes the reset keys, keeps custom scenes and other keys, and resets glass and touch feedback', () => {
    const storage = storageWith({
      'mb.cfg': CFG,
      'mb.ui': '{}',
      'mb.theme': 'nord',
      'mb.scene': 'rain',
      'mb.style': 'orchard',
      'mb.reminded': '2026-01-01',
      'mb.streakReminded': '2026-01-01',
      'mb.ambient': '{}',
      'mb.subjects': '[]',
      'mb.scenes': SCENES,
    });
    const calls: unknown[][] = [];
    resetLocalSettings(storage, (...args) => calls.push(args));
    expect(Object.fromEntries(storage.map)).toEqual({ 'mb.scenes': SCENES });
    expect(calls).toEqual([['glass.reset'], ['haptics.set', null]]);
  });
});
