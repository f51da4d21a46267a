// Page scripts of a student's day in the app, run through a window's control
// channel (bench/lib/desktop.mjs PageControl): each is an async function body.
const ROUTES = ['/rooms/', '/challenges/', '/friends/', '/planner/', '/stats/', '/scenes/', '/settings/', '/'];

const HELPERS = `
  const buttons = () => [...document.querySelectorAll('button, a')];
  const find = (label) => buttons().find((b) => !b.disabled && (b.textContent.trim() === label || b.getAttribute('aria-label') === label));
  const press = (label) => { const b = find(label); if (!b) throw new Error('no "' + label + '" here'); b.click(); };
  const until = async (what, test, ms = 20000) => {
    const end = performance.now() + ms;
    for (;;) { const v = test(); if (v) return v; if (performance.now() > end) throw new Error('no ' + what); await new Promise((r) => setTimeout(r, 50)); }
  };
  const setValue = (el, value) => {
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const go = async (path) => {
    const link = document.querySelector('nav a[href="' + path + '"]');
    if (!link) throw new Error('no link to ' + path);
    link.click();
    await until('the screen at ' + path, () => location.pathname === path && document.querySelector('main h1'));
  };
  // The page's wall clock, moved ahead by the bench (sessions need time to pass).
  if (!window.__benchClock) {
    const real = Date.now.bind(Date);
    window.__benchClock = { offset: 0 };
    Date.now = () => real() + window.__benchClock.offset;
  }
`;

export const SIGNED_IN = `return document.querySelector('.mb-me') !== null;`;
export const ON_CHOOSER = `return location.pathname.includes('/o/oauth2/') && document.querySelector('input') !== null;`;
export const CONTINUE = `${HELPERS} press('Continue with Google'); return true;`;
export const CREATE_ACCOUNT = `
  ${HELPERS}
  const field = (label) => [...document.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith(label));
  const input = (label) => { const l = field(label); return l && (l.control ?? document.getElementById(l.htmlFor)); };
  input('Display name').value = 'Bench Student';
  input('E-mail').value = 'bench.student@example.com';
  press('Create and continue');
  return true;
`;

/** The idle state: home screen, timer running, one ambient sound on. */
export const HOME_RUNNING = `
  ${HELPERS}
  if (location.pathname !== '/') await go('/');
  const slider = await until('the rain slider', () => document.querySelector('input[type=range][aria-label$=" volume"]'));
  if (Number(slider.value) === 0) setValue(slider, '40');
  if (find('Start timer') || find('Start')) press(find('Start timer') ? 'Start timer' : 'Start');
  await until('a running timer', () => find('Pause'));
  return true;
`;

/** One focus session of 65 s saved: start, move the clock, finish. */
export const SAVE_SESSION = `
  ${HELPERS}
  if (location.pathname !== '/') await go('/');
  if (find('Pause')) press('Pause');
  if (find('Finish')) { press('Finish'); await until('an idle timer', () => find('Start')); }
  press('Start');
  await until('a running timer', () => find('Pause'));
  window.__benchClock.offset += 65000;
  await new Promise((r) => setTimeout(r, 400));
  press('Finish');
  await until('an idle timer', () => find('Start'));
  return true;
`;

export const VISIT_ALL = `
  ${HELPERS}
  for (const path of ${JSON.stringify(ROUTES)}) await go(path);
  return true;
`;

export const ROOM_AND_CHAT = (n) => `
  ${HELPERS}
  await go('/rooms/');
  await until('a room to join', () => find('Join room'));
  press('Join room');
  const box = await until('the chat box', () => document.querySelector('textarea[aria-label="Message"]'));
  setValue(box, 'Back to work (${n})');
  await until('Send', () => find('Send'));
  press('Send');
  await until('the message in the log', () => [...document.querySelectorAll('[role=log] *')].some((e) => e.textContent.includes('(${n})')));
  press('Leave room');
  await until('the lobby', () => find('Join room'));
  return true;
`;

export const DRAW_SCENE = `
  ${HELPERS}
  await go('/scenes/');
  const full = !find('New scene');
  if (full) return 'full';
  press('New scene');
  const canvas = await until('the drawing canvas', () => document.querySelector('[aria-label^="Drawing canvas"]'));
  canvas.focus();
  const key = (k) => canvas.dispatchEvent(new KeyboardEvent('keydown', { key: k, code: k === ' ' ? 'Space' : k, bubbles: true }));
  for (let i = 0; i < 24; i++) { key(' '); key(i % 8 === 7 ? 'ArrowDown' : 'ArrowRight'); }
  await new Promise((r) => setTimeout(r, 100));
  // Leaving a drawing asks first; the student says yes.
  const ask = window.confirm;
  window.confirm = () => true;
  try { press('Cancel'); } finally { window.confirm = ask; }
  await until('the scenes list', () => find('New scene'));
  return true;
`;
