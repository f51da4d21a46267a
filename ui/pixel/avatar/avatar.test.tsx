import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { avatarFeatures, seedHash } from './avatarFeatures';
import { PixelAvatar } from './PixelAvatar';

describe('seed hash and feature picks', () => {
  it.each([
    // seed, H, hair, shirt, skin, hair style, background
    ['', 0, '#3b2a20', 'mint', '#ffd6aa', 'short', '#2e2448'],
    ['a', 97, '#1b1426', 'mint', '#f1b98a', 'short', '#2e2448'],
    ['abc', 96354, '#3b2a20', 'coral', '#f1b98a', 'bun', '#40302b'],
    // top bit set: the hash must stay unsigned
    ['student', 2415821371, '#1b1426', 'orange', '#ffd6aa', 'long', '#2e2448'],
    // outside the BMP: both UTF-16 code units count, 31·0xD83D + 0xDE00
    ['\u{1F600}', 1772899, '#1b1426', 'coral', '#f1b98a', 'short', '#2e2448'],
  ])('%j', (seed, hash, hair, shirt, skin, style, background) => {
    expect(seedHash(seed)).toBe(hash);
    const f = avatarFeatures(seed, 0);
    expect(f).toMatchObject({ hash, hair, skin, hairStyle: style, background });
    expect(f.shirt.name).toBe(shirt);
  });

  it('never picks outside a table for any hash', () => {
    for (const seed of ['student', 'zzzzzzzzzzzzzzzz', '\uffff\uffff\uffff\uffff', 'uid-8Xk2Q9', 'mossbright']) {
      const f = avatarFeatures(seed, 0);
      for (const v of [f.hair, f.skin, f.background, f.shirt.fallback]) expect(v).toMatch(/^#[0-9a-f]{6}$/);
    }
  });
});

// Markers of the level-dependent layers in the rendered drawing.
const LAYERS = {
  glasses: 'r="4.7"',
  headband: 'd="M19.5 22.5 Q32 15.5 44.5 22.5"',
  bun: '<circle cx="32" cy="9" r="6"',
  cap: 'd="M18.5 24 C18.5 7 45.5 7 45.5 24 Z"',
  crown: 'd="M20.5 16 L22.5 6.5',
  halo: 'cy="0.5"',
} as const;

function layersAt(level: number): string[] {
  const svg = renderToStaticMarkup(<PixelAvatar seed="abc" level={level} />);
  return Object.entries(LAYERS)
    .filter(([, marker]) => svg.includes(marker))
    .map(([name]) => name);
}

describe('level accessories (seed "abc" has the bun)', () => {
  it.each([
    [0, ['bun']],
    [9, ['bun']],
    [10, ['glasses', 'bun']],
    [24, ['glasses', 'bun']],
    [25, ['glasses', 'headband', 'bun']],
    [49, ['glasses', 'headband', 'bun']],
    [50, ['glasses', 'headband', 'cap']],
    [74, ['glasses', 'headband', 'cap']],
    [75, ['glasses', 'headband', 'crown']],
    [99, ['glasses', 'headband', 'crown']],
    [100, ['glasses', 'headband', 'crown', 'halo']],
  ])('level %i', (level, expected) => {
    expect(layersAt(level).sort()).toEqual([...expected].sort());
  });
});

describe('PixelAvatar element', () => {
  it('is a round, smooth, labelled image of the asked size', () => {
    const svg = renderToStaticMarkup(<PixelAvatar seed="student" level={0} size={36} />);
    expect(svg).toMatch(/^<svg width="36" height="36" viewBox="0 0 64 64" role="img" aria-label="avatar"/);
    expect(svg).toContain('image-rendering:auto;border-radius:50%;overflow:hidden;display:block;flex-shrink:0');
  });

  it('draws kit colours through variables with fallbacks', () => {
    const svg = renderToStaticMarkup(<PixelAvatar seed="student" level={100} />);
    expect(svg).toContain('fill:var(--velmo-colors-orange, #ff9f43)');
    expect(svg).toContain('stroke:var(--velmo-colors-coral, #ff7a90)');
    expect(svg).toContain('fill:var(--velmo-colors-gold, #ffd166)');
    expect(svg).toContain('<rect x="16" y="12" width="32" height="36" rx="14" fill="#1b1426"');
  });

  it('draws the same picture at any size', () => {
    const body = (size: number) =>
      renderToStaticMarkup(<PixelAvatar seed="mossbright" level={80} size={size} />).replace(/^<svg[^>]*>/, '');
    expect(body(96)).toBe(body(36));
  });

  it('defaults to the empty seed, level 0 and 64 pixels', () => {
    expect(renderToStaticMarkup(<PixelAvatar />)).toBe(renderToStaticMarkup(<PixelAvatar seed="" level={0} size={64} />));
  });
});
