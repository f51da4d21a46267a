// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { ambientEngine } from '../ambient';
import { FakeClock, MemoryStorage } from '../../base/testing/fakeClock';
import { TimerProvider } from '../TimerContext';
import { TimerStore } from '../timerStore';
import { AmbientPanel } from './AmbientPanel';
import { ScenePanel } from './ScenePanel';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
let store: TimerStore;

function draw(ui: React.ReactNode, scene?: string) {
  const storage = new MemoryStorage();
  if (scene) storage.map.set('mb.scene', scene);
  store = new TimerStore({ clock: new FakeClock(), storage });
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root.render(<TimerProvider store={store}>{ui}</TimerProvider>));
}
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  store.dispose();
  ambientEngine().stopAll();
  localStorage.clear();
});

const all = <T extends Element>(sel: string) => [...host.querySelectorAll<T>(sel)];
const slide = (input: HTMLInputElement, value: number) =>
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, String(value));
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });

describe('scene picker', () => {
  it('lists the built-in scenes then the "New scene" link; a press chooses the scene', () => {
    draw(<ScenePanel />);
    expect(all('.mb-scene-caption').map((b) => b.textContent)).toEqual(['Coffee', 'Sprout', 'Rainy window', 'Fireplace', 'Sleeping cat']);
    expect(all('.mb-scene-btn.on .mb-scene-caption').map((b) => b.textContent)).toEqual(['Coffee']);
    const add = host.querySelector<HTMLAnchorElement>('.mb-scene-add')!;
    expect([add.getAttribute('href'), add.title, add.textContent]).toEqual(['/scenes/', 'Create your own scene', 'New scene']);
    act(() => all<HTMLButtonElement>('.mb-scene-btn')[1]!.click());
    expect(store.getSnapshot().scene).toBe('plant');
    expect(all('.mb-scene-btn.on .mb-scene-caption').map((b) => b.textContent)).toEqual(['Sprout']);
  });

  it('a scene that no longer exists marks no button', () => {
    draw(<ScenePanel />, 'custom:gone');
    expect(all('.mb-scene-btn.on')).toEqual([]);
  });
});

describe('ambient panel', () => {
  it('sliders set levels and master; "Stop all" shows only while something plays', () => {
    draw(<AmbientPanel />);
    const names = all<HTMLInputElement>('input[type="range"]').map((i) => i.getAttribute('aria-label'));
    expect(names).toEqual(['Rain volume', 'Wind volume', 'Deep noise volume', 'White noise volume', 'Fire crackle volume', 'Master volume']);
    const stopAll = () => all<HTMLButtonElement>('button').filter((b) => b.textContent === 'Stop all');
    expect(stopAll()).toEqual([]);

    slide(all<HTMLInputElement>('input[type="range"]')[0]!, 45);
    slide(all<HTMLInputElement>('input[type="range"]')[5]!, 30);
    expect(ambientEngine().get()).toMatchObject({ levels: { rain: 45 }, master: 30 });
    expect(JSON.parse(localStorage.getItem('mb.ambient')!)).toMatchObject({ levels: { rain: 45 }, master: 30 });
    expect(stopAll()).toHaveLength(1);

    act(() => stopAll()[0]!.click());
    expect(ambientEngine().get().levels.rain).toBe(0);
    expect(all<HTMLInputElement>('input[type="range"]')[0]!.value).toBe('0');
    expect(stopAll()).toEqual([]);
  });

  it('the switch follows and sets "only while running"', () => {
    draw(<AmbientPanel />);
    const sw = host.querySelector<HTMLInputElement>('input[role="switch"]')!;
    expect(sw.checked).toBe(ambientEngine().get().onlyWhileRunning);
    const was = sw.checked;
    act(() => sw.click());
    expect(ambientEngine().get().onlyWhileRunning).toBe(!was);
    expect(sw.checked).toBe(!was);
    act(() => sw.click());
  });
});
