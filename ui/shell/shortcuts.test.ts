// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installShortcuts } from './shortcuts';

let calls: string[];
let running: boolean;
let focusMode: boolean;
let ready: boolean;
let remove: () => void;

beforeEach(() => {
  calls = [];
  running = false;
  focusMode = false;
  ready = true;
  document.body.innerHTML = `
    <input id="text"><textarea id="area"></textarea><select id="pick"><option>a</option></select>
    <button id="btn">b</button><a id="link" href="#x">l</a>
    <div id="editable" contenteditable="true"><span id="inside">x</span></div>
    <div id="plain" tabindex="-1"></div>
    <div id="switch" role="switch" tabindex="0"></div><div id="tab" role="tab" tabindex="0"></div>
    <div id="dialog" role="dialog" tabindex="-1"></div>`;
  remove = installShortcuts(window, {
    isReady: () => ready,
    timer: {
      getSnapshot: () => ({ running, focusMode }),
      start: () => calls.push('start'),
      pause: () => calls.push('pause'),
      setFocusMode: (flag) => calls.push(`focus:${flag}`),
    },
    toggleMute: () => calls.push('mute'),
  });
});
afterEach(() => remove());

function press(targetId: string, code: string, init: KeyboardEventInit = {}): boolean {
  const event = new KeyboardEvent('keydown', { code, bubbles: true, cancelable: true, ...init });
  document.getElementById(targetId)!.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('global shortcuts', () => {
  it.each([
    ['Space starts an idle timer', 'Space', {}, false, ['start']],
    ['Space pauses a running timer', 'Space', {}, true, ['pause']],
    ['F toggles focus mode', 'KeyF', {}, false, ['focus:true']],
    ['M toggles the ambient mute', 'KeyM', {}, false, ['mute']],
    ['Shift does not block a key', 'KeyF', { shiftKey: true }, false, ['focus:true']],
  ] as const)('%s, with the default action suppressed', (_, code, init, isRunning, expected) => {
    running = isRunning;
    expect(press('plain', code, init)).toBe(true);
    expect(calls).toEqual(expected);
  });

  it('matches the physical key, whatever character the layout gives it', () => {
    // The character depends on the layout; only the position (code) counts.
    press('plain', 'KeyF', { key: 'ф' });
    press('plain', 'KeyA', { key: 'f' });
    expect(calls).toEqual(['focus:true']);
  });

  it('F closes focus mode when it is open', () => {
    focusMode = true;
    press('plain', 'KeyF');
    expect(calls).toEqual(['focus:false']);
  });

  it('acts in a focused dialog, which takes no keys of its own', () => {
    expect(press('dialog', 'KeyF')).toBe(true);
    expect(calls).toEqual(['focus:true']);
  });

  it.each(['text', 'area', 'pick', 'btn', 'link', 'editable', 'inside', 'switch', 'tab'])(
    'leaves keys pressed in #%s to that element',
    (target) => {
      for (const code of ['Space', 'KeyF', 'KeyM']) expect(press(target, code)).toBe(false);
      expect(calls).toEqual([]);
    },
  );

  it.each([
    ['Ctrl', { ctrlKey: true }],
    ['Alt', { altKey: true }],
    ['the Windows key', { metaKey: true }],
  ])('leaves keys with %s held to the system', (_, init) => {
    for (const code of ['Space', 'KeyF', 'KeyM']) expect(press('plain', code, init)).toBe(false);
    expect(calls).toEqual([]);
  });

  it('does nothing before the shell is ready, and reads readiness at each press', () => {
    ready = false;
    expect(press('plain', 'Space')).toBe(false);
    ready = true;
    press('plain', 'Space');
    expect(calls).toEqual(['start']);
  });

  it('acts on the timer state of the moment of each press', () => {
    press('plain', 'Space');
    running = true;
    press('plain', 'Space');
    expect(calls).toEqual(['start', 'pause']);
  });

  it('a held key acts once', () => {
    press('plain', 'Space');
    expect(press('plain', 'Space', { repeat: true })).toBe(true);
    expect(calls).toEqual(['start']);
  });

  it('stops listening when removed', () => {
    remove();
    press('plain', 'Space');
    expect(calls).toEqual([]);
  });
});
