// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../../base/testing/fakeClock';
import { applyStyle, applyTheme, storedTheme } from '../prefs';

describe('applyStyle', () => {
  it('stores "orchard" and applies it; turning it off removes the key entirely and clears the style', () => {
    const storage = new MemoryStorage();
    const calls: unknown[][] = [];
    const call = (...args: unknown[]) => calls.push(args);
    applyStyle('orchard', storage, call);
    expect(storage.map.get('mb.style')).toBe('orchard');
    applyStyle(null, storage, call);
    expect(storage.map.has('mb.style')).toBe(false);
    expect(calls).toEqual([
      ['setStyle', 'orchard'],
      ['setStyle', null],
    ]);
  });

  it('still applies the style when storage refuses the write', () => {
    const storage = new MemoryStorage();
    storage.broken = true;
    const calls: unknown[][] = [];
    expect(() => applyStyle('orchard', storage, (...a) => calls.push(a))).not.toThrow();
    expect(calls).toEqual([['setStyle', 'orchard']]);
  });
});

it('a chosen theme shows at once and is what the next start reads', () => {
  const storage = new MemoryStorage();
  const root = document.createElement('html');
  applyTheme('mint-dark', root, storage);
  expect(root.getAttribute('data-theme')).toBe('mint-dark');
  expect(storedTheme(storage)).toBe('mint-dark');
});
