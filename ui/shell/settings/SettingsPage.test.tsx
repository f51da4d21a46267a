// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ProfileProvider } from '../../cloud/ProfileContext';
import { ProfileStore, type ProfileBackend } from '../../cloud/profileStore';
import type { UserProfile } from '../../cloud/types';
import { TimerProvider } from '../../timer/TimerContext';
import { TimerStore } from '../../timer/timerStore';
import { MemoryStorage } from '../../base/testing/fakeClock';
import { SettingsPage } from './SettingsPage';

vi.mock('../../cloud/config', () => ({ firebaseConfigured: true, cloudSettings: { localCloud: true } }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const profile = { uid: 'a', username: 'alice', displayName: 'Alice', country: 'DE' } as UserProfile;
let root: Root | null = null;
type W = Window & { __MB_BRIDGE__?: unknown; Velmo?: unknown };

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
  delete (window as W).__MB_BRIDGE__;
  delete (window as W).Velmo;
  localStorage.clear();
});

const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));

async function mount(): Promise<HTMLElement> {
  const backend: ProfileBackend = {
    configured: true,
    onAuthState: (report) => (report({ uid: 'a', email: 'alice@example.com', displayName: 'Alice' }), () => undefined),
    ensureProfile: () => Promise.resolve(),
    watchProfile: (_uid, onProfile) => (queueMicrotask(() => onProfile(profile)), () => undefined),
    logFailure: () => undefined,
  };
  const profiles = new ProfileStore(backend);
  profiles.start();
  const timer = new TimerStore({ storage: new MemoryStorage() });
  const host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() =>
    root!.render(
      <ProfileProvider store={profiles}>
        <TimerProvider store={timer}>
          <SettingsPage />
        </TimerProvider>
      </ProfileProvider>,
    ),
  );
  await settle();
  await settle();
  return host;
}

const headings = (host: HTMLElement) => [...host.querySelectorAll('h2')].map((h) => h.textContent);
const panel = (host: HTMLElement, title: string) =>
  [...host.querySelectorAll('section')].find((s) => s.querySelector('h2')?.textContent === title)!;
const switchNamed = (host: HTMLElement, text: string) =>
  [...host.querySelectorAll<HTMLInputElement>('input[role="switch"]')].find((s) => s.closest('label')?.textContent === text)!;

describe('the desktop panel', () => {
  it('is not there in a plain browser', async () => {
    const host = await mount();
    expect(headings(host)).toContain('Shortcuts');
    expect(headings(host)).not.toContain('Desktop');
  });

  it.each([
    ['answers', () => Promise.resolve(null)],
    ['refuses', () => Promise.reject(new Error('no window'))],
  ])('inside the host its switch asks for always-on-top, is kept, and stays on when the host %s', async (_, answer) => {
    const calls: [string, unknown][] = [];
    (window as W).__MB_BRIDGE__ = {
      windowLabel: 'main',
      setNotificationPermission: () => undefined,
      invoke: (cmd: string, args: unknown) => {
        calls.push([cmd, args]);
        return cmd === 'window.set_always_on_top' ? answer() : Promise.resolve(false);
      },
    };
    const host = await mount();
    expect(headings(host)).toContain('Desktop');
    const onTop = switchNamed(host, 'Keep the window on top of other apps');
    act(() => onTop.click());
    await vi.waitFor(() => expect(calls.some(([cmd]) => cmd === 'window.set_always_on_top')).toBe(true));
    await settle();
    expect(calls.filter(([cmd]) => cmd === 'window.set_always_on_top'), JSON.stringify(calls)).toEqual([
      ['window.set_always_on_top', { label: 'main', value: true }],
    ]);
    expect(JSON.parse(localStorage.getItem('mb.ui')!)).toMatchObject({ alwaysOnTop: true });
    expect(onTop.checked).toBe(true);
  });
});

describe('kit calls', () => {
  function recordKit(): unknown[][] {
    const calls: unknown[][] = [];
    const fn = (name: string) => (...args: unknown[]) => void calls.push([name, ...args]);
    (window as W).Velmo = {
      glass: Object.fromEntries(['preset', 'set', 'gl', 'optics', 'reset'].map((n) => [n, fn(`glass.${n}`)])),
      haptics: Object.fromEntries(['set', 'play', 'intensity', 'tilt'].map((n) => [n, fn(`haptics.${n}`)])),
    };
    return calls;
  }

  const press = (section: HTMLElement, group: string | null, label: string) => {
    const scope = group
      ? [...section.querySelectorAll<HTMLElement>('[role="group"]')].find((g) => g.getAttribute('aria-labelledby') && section.querySelector(`#${g.getAttribute('aria-labelledby')}`)?.textContent === group)!
      : section;
    const button = [...scope.querySelectorAll('button')].find((b) => b.textContent === label)!;
    act(() => button.click());
  };

  it.each([
    ['Look', 'Tinted', [['glass.preset', 'tinted']]],
    ['Material', 'Acrylic', [['glass.set', 'acrylic']]],
    ['Lensing (needs WebGL)', 'Prism', [['glass.gl', true], ['glass.optics', 'prism']]],
    [null, 'Tilt light', [['haptics.tilt', true]]],
    [null, 'Glass off', [['glass.set', false]]],
    [null, 'Reset glass', [['glass.reset']]],
  ] as const)('glass: %s %s', async (group, label, expected) => {
    const calls = recordKit();
    const host = await mount();
    press(panel(host, 'Liquid glass'), group, label);
    expect(calls).toEqual(expected);
  });

  it('a lensing choice turns the WebGL switch on; the switch itself calls glass.gl', async () => {
    const calls = recordKit();
    const host = await mount();
    const webgl = switchNamed(host, 'WebGL glass');
    expect(webgl.checked).toBe(false);
    press(panel(host, 'Liquid glass'), 'Lensing (needs WebGL)', 'Lens');
    expect(webgl.checked).toBe(true);
    act(() => webgl.click());
    expect(calls.at(-1)).toEqual(['glass.gl', false]);
  });

  it('touch feedback starts from data-haptics and each choice makes its calls; patterns play by name', async () => {
    const calls = recordKit();
    document.documentElement.setAttribute('data-haptics', 'on');
    const host = await mount();
    const haptics = panel(host, 'Haptics');
    const radios = [...haptics.querySelectorAll<HTMLInputElement>('input[type="radio"]')];
    expect(radios.map((r) => r.checked)).toEqual([true, false, false]);
    act(() => radios[2]!.click());
    act(() => radios[1]!.click());
    press(haptics, 'Try a pattern', 'snap');
    expect(calls).toEqual([
      ['haptics.set', 'off'],
      ['haptics.set', null],
      ['haptics.play', 'success'],
      ['haptics.play', 'snap'],
    ]);
  });
});
