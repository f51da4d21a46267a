// Username rules: the name made at the first sign-in and the one a student types.

export const USERNAME_RULE_MESSAGE = 'Use 3-16 characters: a-z, 0-9, "_" or ".".';
export const USERNAME_TAKEN_MESSAGE = 'That username is already taken.';
export const CANDIDATE_COUNT = 6;

const TYPED_PATTERN = /^[a-z0-9_.]{3,16}$/;

/** The base name from the part of the e-mail address before its first "@". */
export function baseUsername(email: string | null | undefined): string {
  const local = email ? email.slice(0, email.includes('@') ? email.indexOf('@') : email.length) : 'student';
  const cleaned = local.toLowerCase().replace(/[^a-z0-9_.]/g, '').slice(0, 16);
  return cleaned || 'student';
}

/** A random whole number from 100 to 999. */
export function threeDigits(random: () => number = Math.random): number {
  return 100 + Math.floor(random() * 900);
}

/** The base name, then five numbered variants of its first 12 characters. */
export function usernameCandidates(base: string, random: () => number = Math.random): string[] {
  const out = [base];
  for (let i = 1; i < CANDIDATE_COUNT; i++) out.push(`${base.slice(0, 12)}${threeDigits(random)}`);
  return out;
}

/** A typed name as it is checked and stored: trimmed, lower-cased, one leading "@" removed. */
export function normalizeTypedUsername(typed: string): string {
  const t = typed.trim().toLowerCase();
  return t.startsWith('@') ? t.slice(1) : t;
}

export function isValidTypedUsername(name: string): boolean {
  return TYPED_PATTERN.test(name);
}
