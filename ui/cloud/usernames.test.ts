import { describe, expect, it } from 'vitest';
import { JOIN_CODE_ALPHABET, makeJoinCode, normalizeJoinCode } from './joinCode';
import { baseUsername, isValidTypedUsername, normalizeTypedUsername, usernameCandidates } from './usernames';

describe('usernames made at the first sign-in', () => {
  it.each([
    [null, 'student'],
    ['', 'student'],
    ['+++@example.com', 'student'],
    ['Ab+Cd.e@x', 'abcd.e'],
    ['Jo@x.org', 'jo'],
    ['Very.Long_Name.With+Tag123@example.com', 'very.long_name.w'],
    ['first@second@example.com', 'first'],
    ['Ünïcødé@x', 'ncd'],
  ])('%s gives %s', (email, base) => expect(baseUsername(email)).toBe(base));

  it('numbered candidates use the first 12 characters and three digits', () => {
    let i = 0;
    const values = [0, 0.5, 0.999999, 0.25, 0.75];
    const c = usernameCandidates('averyveryverylong', () => values[i++]!);
    expect(c).toEqual(['averyveryverylong', 'averyveryver100', 'averyveryver550', 'averyveryver999', 'averyveryver325', 'averyveryver775']);
    expect(Math.max(...c.slice(1).map((s) => s.length))).toBe(15);
  });
});

describe('typed usernames', () => {
  it.each([
    ['  @Alice_1 ', 'alice_1', true],
    ['ab', 'ab', false],
    ['a'.repeat(16), 'a'.repeat(16), true],
    ['a'.repeat(17), 'a'.repeat(17), false],
    ['has space', 'has space', false],
    ['@@two', '@two', false],
    ['dots.and_under', 'dots.and_under', true],
  ])('%j normalises to %j (valid: %s)', (typed, normal, valid) => {
    expect(normalizeTypedUsername(typed)).toBe(normal);
    expect(isValidTypedUsername(normalizeTypedUsername(typed))).toBe(valid);
  });
});

describe('join codes', () => {
  it('draws six characters from the alphabet, each byte mapped uniformly', () => {
    const code = makeJoinCode(() => new Uint8Array([0, 31, 32, 63, 255, 100]));
    expect(code).toBe('A9A99E');
    for (let i = 0; i < 50; i++) expect(makeJoinCode()).toMatch(new RegExp(`^[${JOIN_CODE_ALPHABET}]{6}$`));
  });

  it('looks a typed code up trimmed and upper-cased', () => {
    expect(normalizeJoinCode('  ab3xyz ')).toBe('AB3XYZ');
  });
});
