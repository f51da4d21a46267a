import { expect, test } from 'vitest';
import { lobbyRooms } from './rooms';

const publicRooms = [
  { id: 'r1', name: 'Organic chemistry' },
  { id: 'cafe', name: 'Café' }, // a room document under a built-in id
  { id: 'r2', name: 'Night owls' },
];

test.each([
  ['', ['Café', 'Library', 'Night desk', 'Organic chemistry', 'Night owls']],
  ['  NIGHT ', ['Night desk', 'Night owls']],
  ['café', ['Café']],
  ['physics', []],
])('the lobby for the search %j lists %j', (search, names) => {
  expect(lobbyRooms(publicRooms, search).map((r) => r.name)).toEqual(names);
});

test('built-in rooms keep their blurbs; public rooms read "Public room"', () => {
  const cards = lobbyRooms(publicRooms, 'y');
  expect(cards.map((c) => [c.id, c.blurb])).toEqual([
    ['library', 'Silent focus. Phones away.'],
    ['r1', 'Public room'],
  ]);
});
