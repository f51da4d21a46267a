import { describe, expect, it } from 'vitest';
import { imageSize } from './imageHeader';

const bytes = (...parts: (string | number[])[]) =>
  Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? [...p].map((c) => c.charCodeAt(0)) : p)));
const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const le16 = (n: number) => [n & 255, (n >> 8) & 255];
const le24 = (n: number) => [n & 255, (n >> 8) & 255, (n >> 16) & 255];
const le32 = (n: number) => [...le16(n & 0xffff), ...le16((n >>> 16) & 0xffff)];

const png = (w: number, h: number) => bytes('\x89PNG\r\n\x1a\n', be32(13), 'IHDR', be32(w), be32(h), [8, 6, 0, 0, 0]);
const jpeg = bytes(
  [0xff, 0xd8],
  [0xff, 0xe0, 0, 16], 'JFIF\0', [1, 1, 0, 0, 1, 0, 1, 0, 0],
  [0xff, 0xc4, 0, 4, 0, 0],
  [0xff, 0xc0, 0, 11, 8], [0x4e, 0x20], [0x4e, 0x20], [1, 1, 0x11, 0],
);

describe('imageSize', () => {
  it.each([
    ['PNG', png(200, 100), { width: 200, height: 100 }],
    ['huge PNG', png(20000, 20000), { width: 20000, height: 20000 }],
    ['GIF', bytes('GIF89a', le16(640), le16(480), [0, 0, 0]), { width: 640, height: 480 }],
    ['JPEG after other segments', jpeg, { width: 20000, height: 20000 }],
    ['BMP stored top-down', bytes('BM', new Array(16).fill(0), le32(30), le32(-20)), { width: 30, height: 20 }],
    ['WebP lossy', bytes('RIFF', le32(100), 'WEBPVP8 ', new Array(10).fill(0), le16(64), le16(48)), { width: 64, height: 48 }],
    ['WebP lossless', bytes('RIFF', le32(100), 'WEBPVP8L', [0, 0, 0, 0, 0x2f], [0x3f, 0xc0, 0x0f, 0x00]), { width: 64, height: 64 }],
    ['WebP extended', bytes('RIFF', le32(100), 'WEBPVP8X', new Array(8).fill(0), le24(1023), le24(767)), { width: 1024, height: 768 }],
  ])('%s', (_, data, size) => {
    expect(imageSize(data)).toEqual(size);
  });

  it.each([
    ['text', bytes('hello, this is not an image at all')],
    ['nothing', bytes()],
    ['a cut-off PNG', png(10, 10).slice(0, 20)],
    ['a PNG of zero width', png(0, 10)],
    ['a JPEG without a frame', bytes([0xff, 0xd8, 0xff, 0xda, 0, 2, 0, 0, 0, 0, 0])],
    ['a JPEG with a broken segment', bytes([0xff, 0xd8, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0])],
    ['SVG', bytes('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>')],
  ])('refuses %s', (_, data) => {
    expect(imageSize(data)).toBeNull();
  });
});
