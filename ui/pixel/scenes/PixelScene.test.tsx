// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, it } from 'vitest';
import { blankPixels } from './customScene';
import { PixelScene } from './PixelScene';
import { deleteCustomScene, saveCustomScene, SCENES_STORAGE_KEY } from './sceneStore';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  localStorage.clear();
  document.body.innerHTML = '';
});

it('draws a stored custom scene and falls back to coffee once it is deleted', () => {
  saveCustomScene({ id: 'k9', name: 'Harbour', size: 16, pixels: blankPixels(16), bg: '#000000', reveal: false, createdAt: 1 });
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(<PixelScene id="custom:k9" progress={0.3} running />));
  const svg = () => host.querySelector('svg')!;
  expect(svg().getAttribute('aria-label')).toBe('Harbour');
  expect(svg().getAttribute('viewBox')).toBe('0 0 16 16');
  expect(svg().getAttribute('class')).toBe('scene');

  act(() => deleteCustomScene('k9'));
  expect(svg().getAttribute('aria-label')).toBe('coffee');
  expect(svg().getAttribute('viewBox')).toBe('0 0 64 64');

  // another window restores it
  act(() => {
    localStorage.setItem(
      SCENES_STORAGE_KEY,
      JSON.stringify([{ id: 'k9', name: 'Back', size: 16, pixels: blankPixels(16), bg: '#000000', reveal: false, createdAt: 1 }]),
    );
    window.dispatchEvent(new StorageEvent('storage', { key: SCENES_STORAGE_KEY }));
  });
  expect(svg().getAttribute('aria-label')).toBe('Back');
  act(() => root.unmount());
});
