import { describe, expect, it } from 'vitest';
import { galleryPage } from './gallery';
import { kitTags, normalizeKitBase } from './kit';

const manifest = {
  version: '1.5.0',
  folder: 'velmo@1.5.0',
  stylesheet: 'css/index.css',
  scripts: ['js/velmo-boot.js', 'js/velmo-api.js'],
  digests: {
    'css/index.css': 'sha384-AAAA',
    'js/velmo-boot.js': 'sha384-BBBB',
    'js/velmo-api.js': 'sha384-CC+/',
  } as Record<string, string>,
};

describe('kit base location', () => {
  it.each([
    [undefined, '/'],
    ['', '/'],
    ['/', '/'],
    ['/vendor', '/vendor/'],
    ['https://cdn.example.org/kits/', 'https://cdn.example.org/kits/'],
  ])('%j → %j', (raw, want) => expect(normalizeKitBase(raw)).toBe(want));

  it.each(['//evil.example/', 'javascript:alert(1)', 'vendor/', 'ftp://x/'])('refuses %j', (raw) => {
    expect(() => normalizeKitBase(raw)).toThrow(/VITE_KIT_BASE/);
  });
});

describe('kit tags', () => {
  it('link the stylesheet then the scripts in order, each with its digest and anonymous CORS', () => {
    const tags = kitTags('/', manifest);
    expect(tags.map((t) => [t.tag, t.attrs?.href ?? t.attrs?.src, t.attrs?.integrity, t.attrs?.crossorigin])).toEqual([
      ['link', '/velmo@1.5.0/css/index.css', 'sha384-AAAA', 'anonymous'],
      ['script', '/velmo@1.5.0/js/velmo-boot.js', 'sha384-BBBB', 'anonymous'],
      ['script', '/velmo@1.5.0/js/velmo-api.js', 'sha384-CC+/', 'anonymous'],
    ]);
    expect(tags.slice(1).every((t) => t.attrs?.defer === true)).toBe(true);
  });

  it('refuses to write a page without a digest for every file', () => {
    const missing = { ...manifest, digests: { 'css/index.css': 'sha384-AAAA', 'js/velmo-boot.js': 'md5-x' } };
    expect(() => kitTags('/', missing)).toThrow(/no SHA-384 digest for js\/velmo-boot.js/);
  });
});

describe('gallery page', () => {
  it('is left out of builds unless MB_GALLERY=1', () => {
    const before = process.env.MB_GALLERY;
    delete process.env.MB_GALLERY;
    const hook = galleryPage().config as (c: { root?: string }) => unknown;
    expect(hook({ root: '/x' })).toBeUndefined();
    process.env.MB_GALLERY = '1';
    const on = galleryPage().config as (c: { root?: string }) => { build: { rollupOptions: { input: Record<string, string> } } };
    expect(on({ root: '/x' }).build.rollupOptions.input).toEqual({ main: '/x/index.html', gallery: '/x/gallery.html' });
    if (before === undefined) delete process.env.MB_GALLERY;
    else process.env.MB_GALLERY = before;
  });
});
