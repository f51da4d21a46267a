// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { nowTicker, type RoomMember } from '../cloud/roomPresence';
import { FakeClock } from '../base/testing/fakeClock';
import { CountryBadge } from './CountryBadge';
import { Desks } from './rooms/Desks';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLDivElement;

function draw(ui: React.ReactNode): HTMLDivElement {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root!.render(ui));
  return host;
}
afterEach(() => {
  act(() => root?.unmount());
  host.remove();
});

describe('CountryBadge', () => {
  it.each([
    ['NL', 'NL'],
    ['JP', 'JP'],
    ['XX', null], // never chosen
    ['', null],
    [undefined, null],
  ])('%o shows %o', (code, shown) => {
    const badge = draw(<CountryBadge code={code} />).querySelector('.mb-cc');
    expect(badge?.textContent ?? null).toBe(shown);
  });
});

describe('desks', () => {
  const member = (uid: string, country: string): RoomMember => ({
    uid,
    name: uid,
    country,
    level: 1,
    studying: false,
    since: null,
    lastSeen: 0,
  });

  it('a student without a country has a desk with no country chip', () => {
    const ticker = nowTicker(1000, new FakeClock());
    const page = draw(<Desks members={[member('ana', 'XX'), member('ben', 'NL')]} ticker={ticker} />);
    const desks = [...page.querySelectorAll('.mb-desk')].map((d) => ({
      name: d.querySelector('.mb-desk-name')?.textContent,
      country: d.querySelector('.mb-cc')?.textContent ?? null,
    }));
    expect(desks).toEqual([
      { name: 'ana', country: null },
      { name: 'ben', country: 'NL' },
    ]);
  });
});
