// Scene share code: "MBR1:" + standard Base64 of the UTF-8 JSON {n, s, p, b, r}.
import { isValidCustomScene, MAX_SCENE_NAME, newSceneId, type CustomScene } from './customScene';

export const SHARE_CODE_PREFIX = 'MBR1:';
/** Far above any real code (a 48 grid with a long name is about 3.2 kB); longer text is refused unread. */
export const MAX_SHARE_CODE_LENGTH = 65_536;
const SHARED_SCENE_NAME = 'Shared scene';

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const DECODE_TABLE = (() => {
  const t = new Int16Array(128).fill(-1);
  for (let i = 0; i < ALPHABET.length; i++) t[ALPHABET.charCodeAt(i)] = i;
  return t;
})();

export function base64Encode(bytes: Uint8Array): string {
  let out = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const b0 = bytes[i]!;
    const b1 = i + 1 < bytes.length ? bytes[i + 1]! : 0;
    const b2 = i + 2 < bytes.length ? bytes[i + 2]! : 0;
    out += ALPHABET[b0 >> 2]! + ALPHABET[((b0 & 3) << 4) | (b1 >> 4)]!;
    out += i + 1 < bytes.length ? ALPHABET[((b1 & 15) << 2) | (b2 >> 6)]! : '=';
    out += i + 2 < bytes.length ? ALPHABET[b2 & 63]! : '=';
  }
  return out;
}

/**
 * Decodes standard Base64, ignoring ASCII white space and accepting missing
 * final padding. Returns null for any other deviation.
 */
export function base64Decode(text: string): Uint8Array | null {
  let data = text.replace(/[\t\n\f\r ]/g, '');
  if (data.length % 4 === 0) {
    if (data.endsWith('==')) data = data.slice(0, -2);
    else if (data.endsWith('=')) data = data.slice(0, -1);
  }
  if (data.length % 4 === 1) return null;
  const out = new Uint8Array(Math.floor((data.length * 3) / 4));
  let acc = 0;
  let bits = 0;
  let o = 0;
  for (let i = 0; i < data.length; i++) {
    const code = data.charCodeAt(i);
    const v = code < 128 ? DECODE_TABLE[code]! : -1;
    if (v < 0) return null;
    acc = ((acc << 6) | v) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[o++] = (acc >> bits) & 0xff;
    }
  }
  return out;
}

export function encodeSceneCode(scene: CustomScene): string {
  const json = JSON.stringify({ n: scene.name, s: scene.size, p: scene.pixels, b: scene.bg, r: scene.reveal });
  return SHARE_CODE_PREFIX + base64Encode(new TextEncoder().encode(json));
}

/** A new scene from a share code, or null when the code is not a valid scene. Stores nothing. */
export function decodeSceneCode(code: string): CustomScene | null {
  if (typeof code !== 'string' || code.length > MAX_SHARE_CODE_LENGTH) return null;
  const text = code.trim();
  if (!text.startsWith(SHARE_CODE_PREFIX)) return null;
  const bytes = base64Decode(text.slice(SHARE_CODE_PREFIX.length));
  if (!bytes) return null;
  let data: unknown;
  try {
    data = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch {
    return null;
  }
  if (typeof data !== 'object' || data === null) return null;
  const d = data as Record<string, unknown>;
  const scene = {
    id: newSceneId(),
    name: d.n ? String(d.n).slice(0, MAX_SCENE_NAME) : SHARED_SCENE_NAME,
    size: d.s,
    pixels: d.p,
    bg: d.b,
    reveal: Boolean(d.r),
    createdAt: Date.now(),
  };
  return isValidCustomScene(scene) ? scene : null;
}
