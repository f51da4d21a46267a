// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { SCRIPTS } from '../build.mjs';

const src = join(__dirname, '../src');
const tick = () => new Promise((ok) => setTimeout(ok, 0));

beforeAll(() => {
  document.documentElement.setAttribute('data-haptics', 'on');
  // Load the sixteen scripts in page order, like the deferred tags do.
  for (const path of SCRIPTS) (0, eval)(readFileSync(join(src, path), 'utf8'));
});

function mount(html) {
  const host = document.createElement('div');
  host.innerHTML = html;
  document.body.appendChild(host);
  return host;
}

describe('Velmo global', () => {
  it('shows toasts of both kinds', () => {
    window.Velmo.toast.success('Saved');
    window.Velmo.toast.error('Could not save');
    const toasts = [...document.querySelectorAll('.velmo-toast')];
    expect(toasts.map((t) => [t.className, t.textContent])).toEqual([
      ['velmo-toast velmo-toast-success', '✓Saved'],
      ['velmo-toast velmo-toast-error', '!Could not save'],
    ]);
  });

  it('switches the orchard style on and off, ignoring unknown styles', () => {
    const root = document.documentElement;
    window.Velmo.setStyle('orchard');
    expect(root.getAttribute('data-velmo-style')).toBe('orchard');
    window.Velmo.setStyle('baroque');
    expect(root.hasAttribute('data-velmo-style')).toBe(false);
    window.Velmo.setStyle('orchard');
    window.Velmo.setStyle(null);
    expect(root.hasAttribute('data-velmo-style')).toBe(false);
  });

  it('keeps data-haptics on the root and scales patterns by intensity', () => {
    const { haptics } = window.Velmo;
    const root = document.documentElement;
    haptics.set('off');
    expect(root.getAttribute('data-haptics')).toBe('off');
    expect(haptics.play('success')).toBe(false);
    haptics.set(null);
    expect(root.hasAttribute('data-haptics')).toBe(false);
    haptics.set('on');
    expect(root.getAttribute('data-haptics')).toBe('on');
    expect(haptics.intensity(9)).toBe(1.5);
    expect(haptics.pattern('success')).toEqual([18, 60, 27]);
    expect(haptics.intensity(0)).toBe(0.2);
    haptics.intensity(1);
    expect(haptics.patterns).toHaveLength(12);
    expect(JSON.parse(localStorage.getItem('velmo.haptics'))).toEqual({ mode: 'on', intensity: 1 });
  });

  it('tunes the glass and resets it all', () => {
    const { glass } = window.Velmo;
    const root = document.documentElement;
    glass.preset('frosted');
    glass.set('smoke');
    glass.optics('prism');
    expect([root.dataset.glass, root.dataset.glassMaterial, root.dataset.glassOptics]).toEqual(['frosted', 'smoke', 'prism']);
    glass.set(false);
    expect(root.dataset.glass).toBe('off');
    // jsdom has no WebGL: the switch stays off rather than pretending.
    expect(glass.gl(true)).toBe(false);
    expect(root.hasAttribute('data-glass-gl')).toBe(false);
    glass.reset();
    expect(['data-glass', 'data-glass-material', 'data-glass-optics'].filter((a) => root.hasAttribute(a))).toEqual([]);
    expect(localStorage.getItem('velmo.glass')).toBeNull();
  });
});

describe('widgets', () => {
  it('draws code boxes into wrappers added after load and reports a full code', async () => {
    const host = mount('<div data-velmo-otp data-length="4" data-type="text"></div>');
    await tick();
    const wrap = host.firstElementChild;
    const boxes = [...wrap.querySelectorAll('input')];
    expect(boxes).toHaveLength(4);
    let done = null;
    wrap.addEventListener('velmo:otp-complete', (e) => { done = e.detail.value; });
    boxes[0].value = 'ab3d';
    boxes[0].dispatchEvent(new Event('input', { bubbles: true }));
    expect(boxes.map((b) => b.value)).toEqual(['a', 'b', '3', 'd']);
    expect(done).toBe('ab3d');
  });

  it('raises calendar-change with the picked day and keeps later days off when data-max is set', async () => {
    const host = mount('<div data-velmo-calendar data-value="2026-03-10" data-week-start="1" data-max="2026-03-20"></div>');
    await tick();
    const wrap = host.firstElementChild;
    const heads = [...wrap.querySelectorAll('.velmo-cal-dow')].map((d) => d.textContent);
    expect(heads[0]).toBe('Mo');
    expect(wrap.querySelector('[aria-selected="true"]').dataset.value).toBe('2026-03-10');
    expect(wrap.querySelector('[data-value="2026-03-21"]').disabled).toBe(true);
    let picked = null;
    wrap.addEventListener('velmo:calendar-change', (e) => { picked = e.detail.value; });
    wrap.querySelector('[data-value="2026-03-12"]').click();
    expect(picked).toBe('2026-03-12');
  });

  it('sorts tables by number, date and text', async () => {
    const host = mount(`<table data-velmo-sortable><thead><tr><th>Name</th><th data-sort="number">Min</th><th data-sort="date">Day</th></tr></thead>
      <tbody><tr><td>b</td><td>10</td><td>2026-01-03</td></tr><tr><td>C</td><td>9</td><td>2025-12-30</td></tr><tr><td>a</td><td>100</td><td>2026-01-01</td></tr></tbody></table>`);
    await tick();
    const table = host.querySelector('table');
    const col = (i) => [...table.tBodies[0].rows].map((r) => r.cells[i].textContent);
    const th = table.tHead.rows[0].cells;
    th[1].click();
    expect(col(1)).toEqual(['9', '10', '100']);
    expect(th[1].getAttribute('aria-sort')).toBe('ascending');
    th[1].click();
    expect(col(1)).toEqual(['100', '10', '9']);
    th[2].click();
    expect(col(2)).toEqual(['2025-12-30', '2026-01-01', '2026-01-03']);
    th[0].click();
    expect(col(0)).toEqual(['a', 'b', 'C']);
  });

  it('edits text in place without touching the element, and Escape drops the edit', async () => {
    const host = mount('<span data-velmo-edit>Read notes</span>');
    await tick();
    const el = host.firstElementChild;
    const got = [];
    el.addEventListener('velmo:edit-change', (e) => got.push(e.detail.value));
    el.click();
    let field = host.querySelector('input');
    field.value = '  Read chapter 4 ';
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    expect(got).toEqual(['Read chapter 4']);
    expect(el.textContent).toBe('Read notes');
    el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    field = host.querySelector('input');
    field.value = 'nope';
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(got).toEqual(['Read chapter 4']);
    expect(host.querySelector('input')).toBeNull();
  });

  it('counts characters against the maximum length', async () => {
    const host = mount('<div data-velmo-counter><input maxlength="24" value="Ada"></div>');
    await tick();
    expect(host.querySelector('.velmo-counter-count').textContent).toBe('3 / 24');
  });

  it('steps number inputs with the buttons, raising the input event', async () => {
    const host = mount('<div data-velmo-number><input type="number" min="1" max="3" step="1" value="3"></div>');
    await tick();
    const input = host.querySelector('input');
    const seen = [];
    input.addEventListener('input', () => seen.push(input.value));
    const [minus, plus] = host.querySelectorAll('button');
    plus.click();
    minus.click();
    expect(seen).toEqual(['2']);
  });
});
