export const JOIN_CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
export const JOIN_CODE_LENGTH = 6;

/** Six characters drawn uniformly from 32 unambiguous ones (no I, O, 0 or 1). */
export function makeJoinCode(randomBytes: (n: number) => Uint8Array = cryptoBytes): string {
  // 32 divides 256, so taking each byte modulo 32 keeps every character equally likely.
  return Array.from(randomBytes(JOIN_CODE_LENGTH), (b) => JOIN_CODE_ALPHABET[b % 32]).join('');
}

/** What a typed code is looked up as: trimmed and upper-cased. */
export function normalizeJoinCode(typed: string): string {
  return typed.trim().toUpperCase();
}

function cryptoBytes(n: number): Uint8Array {
  return crypto.getRandomValues(new Uint8Array(n));
}
