import { describe, expect, it } from 'vitest';
import { blankPixels, type CustomScene } from './customScene';
import { base64Decode, base64Encode, decodeSceneCode, encodeSceneCode, MAX_SHARE_CODE_LENGTH } from './shareCode';

const PIXELS = '0123456789abcdef'.repeat(16);
const SCENE: CustomScene = {
  id: 'orig01abc',
  name: 'Café ☕ 🌙',
  size: 16,
  pixels: PIXELS,
  bg: '#120E1f',
  reveal: true,
  createdAt: 5,
};

/** A code for arbitrary JSON, the way another client would write it. */
const codeOf = (value: unknown) => 'MBR1:' + Buffer.from(JSON.stringify(value), 'utf8').toString('base64');
const payload = (over: Record<string, unknown> = {}) => ({ n: 'Dusk', s: 16, p: PIXELS, b: '#123456', r: false, ...over });

describe('encodeSceneCode', () => {
  it('writes n, s, p, b, r in order as Base64 of UTF-8 JSON', () => {
    expect(encodeSceneCode(SCENE)).toBe(codeOf({ n: SCENE.name, s: 16, p: PIXELS, b: '#120E1f', r: true }));
  });

  it('round-trips through decode with a new id and time', () => {
    const before = Date.now();
    const back = decodeSceneCode(encodeSceneCode(SCENE));
    expect(back).toMatchObject({ name: SCENE.name, size: 16, pixels: PIXELS, bg: '#120E1f', reveal: true });
    expect(back?.id).not.toBe(SCENE.id);
    expect(back?.createdAt).toBeGreaterThanOrEqual(before);
  });
});

describe('decodeSceneCode accepts', () => {
  const good = codeOf(payload());
  it.each([
    ['surrounding spaces and line breaks', `  \n${good}\r\n `],
    ['line breaks inside the Base64', good.slice(0, 30) + '\n' + good.slice(30, 70) + ' \t' + good.slice(70)],
    ['missing final padding', codeOf(payload({ n: 'ab' })).replace(/=+$/, '')],
  ])('%s', (_, code) => {
    expect(decodeSceneCode(code)).not.toBeNull();
  });

  it.each([
    ['missing', undefined, 'Shared scene'],
    ['empty', '', 'Shared scene'],
    ['zero', 0, 'Shared scene'],
    ['a number', 42, '42'],
    ['too long', 'x'.repeat(30), 'x'.repeat(24)],
  ])('a name that is %s', (_, n, name) => {
    expect(decodeSceneCode(codeOf(payload({ n })))?.name).toBe(name);
  });

  it.each([
    [1, true],
    ['yes', true],
    [0, false],
    [null, false],
  ])('reveal %j as %s', (r, reveal) => {
    expect(decodeSceneCode(codeOf(payload({ r })))?.reveal).toBe(reveal);
  });
});

describe('decodeSceneCode rejects', () => {
  it.each([
    ['a lower-case prefix', codeOf(payload()).replace('MBR1:', 'mbr1:')],
    ['another version', codeOf(payload()).replace('MBR1:', 'MBR2:')],
    ['upper-case hex digits', codeOf(payload({ p: PIXELS.toUpperCase() }))],
    ['pixels of the wrong length', codeOf(payload({ p: PIXELS.slice(1) }))],
    ['pixels for another size', codeOf(payload({ s: 32 }))],
    ['a size that is text', codeOf(payload({ s: '16' }))],
    ['an unsupported size', codeOf(payload({ s: 8, p: blankPixels(8) }))],
    ['a three-digit colour', codeOf(payload({ b: '#fff' }))],
    ['a colour without #', codeOf(payload({ b: '123456' }))],
    ['a named colour', codeOf(payload({ b: 'red' }))],
    ['no pixels', codeOf(payload({ p: undefined }))],
    ['JSON that is not an object', codeOf([1, 2])],
    ['JSON null', codeOf(null)],
    ['text that is not JSON', 'MBR1:' + Buffer.from('{n:1', 'utf8').toString('base64')],
    ['bytes that are not UTF-8', 'MBR1:' + Buffer.from([0x7b, 0xff, 0xfe, 0x7d]).toString('base64')],
    ['characters outside Base64', codeOf(payload()).slice(0, 20) + '*' + codeOf(payload()).slice(20)],
    ['padding in the middle', 'MBR1:QQ==QQ=='],
    ['a length no Base64 has', 'MBR1:QUJDR'],
    ['the prefix alone', 'MBR1:'],
    ['a code cut off halfway', codeOf(payload()).slice(0, Math.floor(codeOf(payload()).length / 2))],
    ['absurdly long text', 'MBR1:' + 'A'.repeat(MAX_SHARE_CODE_LENGTH)],
  ])('%s', (_, code) => {
    expect(decodeSceneCode(code)).toBeNull();
  });
});

describe('Base64', () => {
  it('matches the standard encoding for every tail length', () => {
    for (let len = 0; len < 40; len++) {
      const bytes = Uint8Array.from({ length: len }, (_, i) => (i * 97 + len * 13) & 0xff);
      const text = base64Encode(bytes);
      expect(text).toBe(Buffer.from(bytes).toString('base64'));
      expect(base64Decode(text)).toEqual(bytes);
      expect(base64Decode(text.replace(/=+$/, ''))).toEqual(bytes);
    }
  });
});

describe('decodeSceneCode on damaged codes', () => {
  it('never throws and yields only valid scenes', () => {
    const good = encodeSceneCode(SCENE);
    let s = 7;
    const next = () => (s = (Math.imul(s, 1103515245) + 12345) >>> 0);
    const chars = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= \n:.-_\u00e9\u{1F600}';
    for (let i = 0; i < 2000; i++) {
      const pos = next() % good.length;
      const edits = 1 + (next() % 4);
      let code = good;
      for (let e = 0; e < edits; e++) {
        const at = (pos + e * (next() % 9)) % code.length;
        const ch = [...chars][next() % [...chars].length]!;
        code = next() % 2 ? code.slice(0, at) + ch + code.slice(at + 1) : code.slice(0, at) + code.slice(at + 1);
      }
      const back = decodeSceneCode(code);
      if (back !== null) expect(back.pixels).toHaveLength(back.size * back.size);
    }
  });
});
