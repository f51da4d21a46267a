// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { blankPixels, type CustomScene } from './customScene';
import {
  deleteCustomScene,
  listScenes,
  loadCustomScenes,
  saveCustomScene,
  SCENES_STORAGE_KEY,
  storeCustomScene,
  subscribeCustomScenes,
} from './sceneStore';

function scene(id: string, name = id): CustomScene {
  return { id, name, size: 16, pixels: blankPixels(16), bg: '#120e1f', reveal: false, createdAt: 1 };
}

const stored = () => JSON.parse(localStorage.getItem(SCENES_STORAGE_KEY) ?? 'null') as CustomScene[] | null;

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('reading the stored list', () => {
  it.each([
    ['absent', null, []],
    ['empty text', '', []],
    ['not JSON', '[{', []],
    ['an object', '{"a":1}', []],
    ['one valid and one broken record', JSON.stringify([scene('ok'), { ...scene('bad'), size: 20 }]), ['ok']],
  ])('%s', (_, text, ids) => {
    if (text !== null) localStorage.setItem(SCENES_STORAGE_KEY, text);
    expect(loadCustomScenes().map((s) => s.id)).toEqual(ids);
  });

  it('returns the same list object while the stored text is unchanged', () => {
    localStorage.setItem(SCENES_STORAGE_KEY, JSON.stringify([scene('a')]));
    const first = loadCustomScenes();
    expect(loadCustomScenes()).toBe(first);
    expect(listScenes()).toBe(listScenes());
    localStorage.setItem(SCENES_STORAGE_KEY, JSON.stringify([scene('a'), scene('b')]));
    expect(loadCustomScenes()).not.toBe(first);
  });

  it('reads as empty when storage itself throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(loadCustomScenes()).toEqual([]);
  });

  it('lists the built-in scenes first, then the custom ones', () => {
    saveCustomScene(scene('x1', 'Mine'));
    expect(listScenes()).toEqual([
      { id: 'coffee', name: 'Coffee' },
      { id: 'plant', name: 'Sprout' },
      { id: 'rain', name: 'Rainy window' },
      { id: 'fire', name: 'Fireplace' },
      { id: 'cat', name: 'Sleeping cat' },
      { id: 'custom:x1', name: 'Mine', custom: true },
    ]);
  });
});

describe('saving and deleting', () => {
  it('appends new scenes and edits in place', () => {
    saveCustomScene(scene('a'));
    saveCustomScene(scene('b'));
    saveCustomScene(scene('a', 'renamed'));
    expect(stored()?.map((s) => [s.id, s.name])).toEqual([
      ['a', 'renamed'],
      ['b', 'b'],
    ]);
  });

  it('refuses a 25th new scene but accepts an edit at 24', () => {
    for (let i = 0; i < 24; i++) expect(saveCustomScene(scene(`s${i}`))).toBe(true);
    const before = localStorage.getItem(SCENES_STORAGE_KEY);
    expect(saveCustomScene(scene('s24'))).toBe(false);
    expect(localStorage.getItem(SCENES_STORAGE_KEY)).toBe(before);
    expect(saveCustomScene(scene('s7', 'edited'))).toBe(true);
    expect(loadCustomScenes()).toHaveLength(24);
    expect(loadCustomScenes()[7]?.name).toBe('edited');
  });

  it('deletes by id', () => {
    saveCustomScene(scene('a'));
    saveCustomScene(scene('b'));
    deleteCustomScene('a');
    expect(loadCustomScenes().map((s) => s.id)).toEqual(['b']);
  });

  it('reports success and notifies when the write fails, keeping the old list', () => {
    saveCustomScene(scene('a'));
    const listener = vi.fn();
    const stop = subscribeCustomScenes(listener);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(saveCustomScene(scene('b'))).toBe(true);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(loadCustomScenes().map((s) => s.id)).toEqual(['a']);
    stop();
  });
});

describe('storeCustomScene', () => {
  it('tells a refused write, the limit and success apart, keeping the stored list', () => {
    expect(storeCustomScene(scene('a'))).toBe('saved');
    const quota = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(storeCustomScene(scene('b'))).toBe('storage-failed');
    expect(stored()?.map((s) => s.id)).toEqual(['a']);
    quota.mockRestore();
    for (let i = 1; i < 24; i++) expect(storeCustomScene(scene(`s${i}`))).toBe('saved');
    expect(storeCustomScene(scene('one-more'))).toBe('full');
    expect(storeCustomScene({ ...scene('a'), name: 'renamed' })).toBe('saved');
    expect(loadCustomScenes()[0]?.name).toBe('renamed');
  });
});

describe('subscribers', () => {
  it('hear every save and delete, and stop hearing after unsubscribing', () => {
    const listener = vi.fn();
    const stop = subscribeCustomScenes(listener);
    saveCustomScene(scene('a'));
    deleteCustomScene('a');
    expect(listener).toHaveBeenCalledTimes(2);
    stop();
    saveCustomScene(scene('b'));
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it('hear changes made by another window to this key only', () => {
    const listener = vi.fn();
    const stop = subscribeCustomScenes(listener);
    localStorage.setItem(SCENES_STORAGE_KEY, JSON.stringify([scene('far')]));
    window.dispatchEvent(new StorageEvent('storage', { key: SCENES_STORAGE_KEY }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'mb.theme' }));
    expect(listener).toHaveBeenCalledTimes(1);
    expect(loadCustomScenes().map((s) => s.id)).toEqual(['far']);
    stop();
    window.dispatchEvent(new StorageEvent('storage', { key: SCENES_STORAGE_KEY }));
    expect(listener).toHaveBeenCalledTimes(1);
  });
});

describe('against a simple model', () => {
  /** Small deterministic generator so a failing run can be replayed from its seed. */
  function rng(seed: number) {
    let s = seed >>> 0;
    return () => {
      s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
      return s / 2 ** 32;
    };
  }

  it.each([1, 2, 3, 42, 1234])('seed %i: saves, deletes and other windows agree with an array', (seed) => {
    const random = rng(seed);
    let model: CustomScene[] = [];
    let notified = 0;
    const stop = subscribeCustomScenes(() => notified++);
    for (let step = 0; step < 300; step++) {
      const id = `s${Math.floor(random() * 40)}`;
      const op = random();
      let expectedNotes = notified;
      if (op < 0.75) {
        const s = scene(id, `n${step}`);
        const at = model.findIndex((m) => m.id === id);
        const ok = at >= 0 || model.length < 24;
        if (at >= 0) model[at] = s;
        else if (ok) model.push(s);
        expect(saveCustomScene(s)).toBe(ok);
        if (ok) expectedNotes++;
      } else if (op < 0.95) {
        model = model.filter((m) => m.id !== id);
        deleteCustomScene(id);
        expectedNotes++;
      } else {
        // another window rewrites the list, keeping only every second scene
        model = model.filter((_, i) => i % 2 === 0);
        localStorage.setItem(SCENES_STORAGE_KEY, JSON.stringify(model));
        window.dispatchEvent(new StorageEvent('storage', { key: SCENES_STORAGE_KEY }));
        expectedNotes++;
      }
      expect(notified).toBe(expectedNotes);
      expect(loadCustomScenes()).toEqual(model);
      expect(listScenes().slice(5).map((e) => e.id)).toEqual(model.map((m) => `custom:${m.id}`));
    }
    stop();
  });
});
