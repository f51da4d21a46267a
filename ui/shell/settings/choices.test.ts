import { describe, expect, it } from 'vitest';
import { canChangeUsername, hapticsCalls, hapticsFromAttribute, typedUsername, usernameErrorText } from './choices';

describe('typedUsername', () => {
  it.each([
    ['Ada Lovelace!', 'adalovelace'],
    ['@Mia_2.0', 'mia_2.0'],
    ['Zoë-Ü', 'zo'],
    ['   ', ''],
  ])('%j → %j', (typed, kept) => expect(typedUsername(typed)).toBe(kept));
});

describe('canChangeUsername', () => {
  it.each([
    ['ab', 'mia', false, false],
    ['abc', 'mia', false, true],
    ['mia', 'mia', false, false],
    ['mia2', 'mia', true, false],
  ])('%j over @%s, busy %s → %s', (text, current, busy, ok) => expect(canChangeUsername(text, current, busy)).toBe(ok));
});

it('a failed change shows the error sentence, or the general one without it', () => {
  expect(usernameErrorText(new Error('That username is already taken.'))).toBe('That username is already taken.');
  expect(usernameErrorText(new Error(''))).toBe('Could not change username.');
  expect(usernameErrorText('boom')).toBe('Could not change username.');
});

describe('touch feedback', () => {
  it.each([
    ['on', 'on'],
    ['off', 'off'],
    [null, 'manual'],
    ['sometimes', 'manual'],
  ] as const)('data-haptics %j starts as %s', (attr, choice) => expect(hapticsFromAttribute(attr)).toBe(choice));

  it.each([
    ['on', [['haptics.set', 'on'], ['haptics.play', 'success']]],
    ['manual', [['haptics.set', null], ['haptics.play', 'success']]],
    ['off', [['haptics.set', 'off']]],
  ] as const)('choosing %s calls %j', (choice, calls) => expect(hapticsCalls(choice)).toEqual(calls));
});
