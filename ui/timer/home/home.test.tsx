// @vitest-environment jsdom
import { act, Profiler, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlannerTask } from '../../cloud/tasks';
import type { TimerConfig } from '../config';
import { FakeClock, MemoryStorage } from '../../base/testing/fakeClock';
import { NoticeProvider } from '../../base/NoticeContext';
import { NoticeStore } from '../../base/notices';
import { TimerProvider } from '../TimerContext';
import { TimerStore } from '../timerStore';
import { HomeHead } from './HomeHead';
import { RecentActivity } from './RecentActivity';
import { ScenePanel } from './ScenePanel';
import { StudyingPanel } from './StudyingPanel';
import { TimerCard } from './TimerCard';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const task = (id: string, title: string, done = false): PlannerTask => ({
  id,
  title,
  done,
  spentSeconds: 0,
  estMin: 0,
  due: '',
  createdAt: 0,
});
const TASKS = [task('t3', 'Essay draft'), task('t2', 'Old chapter', true), task('t1', 'Problem set 4')];

let root: Root;
let host: HTMLDivElement;
let clock: FakeClock;
let store: TimerStore;
let notices: NoticeStore;

function setup(cfg: Partial<TimerConfig> = {}, extra?: ReactNode) {
  clock = new FakeClock(new Date(2026, 2, 7, 10, 0, 0).getTime());
  store = new TimerStore({ clock, storage: new MemoryStorage() });
  notices = new NoticeStore(clock);
  if (Object.keys(cfg).length) store.setCfg(cfg);
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() =>
    root.render(
      <TimerProvider store={store}>
        <NoticeProvider store={notices}>
          <HomeHead />
          <TimerCard quote="Quote" />
          <StudyingPanel tasks={TASKS} />
          {extra}
        </NoticeProvider>
      </TimerProvider>,
    ),
  );
}

const q = <T extends Element>(sel: string) => host.querySelector<T>(sel)!;
const all = <T extends Element>(sel: string) => [...host.querySelectorAll<T>(sel)];
const eyebrow = () => q('.mb-page-head .velmo-eyebrow').textContent;
const buttonLabels = () => all<HTMLButtonElement>('.mb-controls button').map((b) => b.textContent);
const press = (label: string) => {
  const button = all<HTMLButtonElement>('button').find((b) => b.textContent === label);
  if (!button) throw new Error(`no button ${label}`);
  act(() => button.click());
};
const advance = (ms: number) => act(() => clock.advance(ms));
const selectTask = (value: string) =>
  act(() => {
    const select = q<HTMLSelectElement>('#mb-task');
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });

/** What the lock rules decide, read from the drawn controls. */
function locks() {
  return {
    modes: all<HTMLInputElement>('input[name="mode"]').every((r) => r.disabled),
    chips: all<HTMLButtonElement>('.mb-chips:not(.left) button').every((b) => b.disabled),
    task: q<HTMLSelectElement>('#mb-task').disabled,
    recent: all<HTMLButtonElement>('[aria-label="Recent subjects"] button').every((b) => b.disabled),
    subject: q<HTMLInputElement>('#mb-subject').disabled,
    quick: all<HTMLButtonElement>('[aria-label="Quick settings"] button').some((b) => b.disabled),
  };
}
const LOCKED = { modes: true, chips: true, task: true, recent: true, subject: false, quick: false };
const FREE = { modes: false, chips: false, task: false, recent: false, subject: false, quick: false };

beforeEach(() => {
  // Quotes and tips follow the calendar: pin it to the 7th.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 7, 10, 0, 0));
  localStorage.setItem('mb.subjects', JSON.stringify(['Calculus', 'Biology']));
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  store.dispose();
  localStorage.clear();
  vi.useRealTimers();
});

describe('lock rules', () => {
  it('idle at 25 minutes: 25:00, "Deep focus", 25m pressed, only Start, nothing locked', () => {
    setup();
    expect(q('.mb-clock').textContent).toBe('25:00');
    expect(q('.mb-phase').textContent).toBe('Deep focus');
    expect(eyebrow()).toBe('Focus');
    expect(all('.mb-chips:not(.left) [aria-pressed="true"]').map((b) => b.textContent)).toEqual(['25m']);
    expect(buttonLabels()).toEqual(['Start']);
    expect(locks()).toEqual(FREE);
  });

  it('running, paused and finished: locks hold until Finish brings the timer back to idle', () => {
    setup();
    press('Start');
    advance(1000);
    expect(buttonLabels()).toEqual(['Pause', 'Finish']);
    expect(locks()).toEqual(LOCKED);
    press('Pause');
    expect(buttonLabels()).toEqual(['Resume', 'Finish']);
    expect(locks()).toEqual(LOCKED);
    // a locked choice does nothing even if an event gets through
    act(() => all<HTMLInputElement>('input[name="mode"]')[2]!.click());
    expect(store.getSnapshot().mode).toBe('focus');
    press('Finish');
    expect(buttonLabels()).toEqual(['Start']);
    expect(locks()).toEqual(FREE);
  });

  it('pomodoro round 4 ends in a 15:00 break in the break colour with a tip, End and Skip', () => {
    setup({ focusMin: 1 });
    act(() => store.setMode('pomodoro'));
    press('Start');
    for (let round = 1; round <= 4; round++) {
      expect(q('.mb-phase').textContent).toBe(`Pomodoro \u00b7 round ${round}`);
      advance(60_000);
      if (round < 4) press('Skip'); // skip the short break back into focus
    }
    expect(q('.mb-clock').textContent).toBe('15:00');
    expect(q('.mb-clock').classList.contains('brk')).toBe(true);
    // (cycles 4 + the 7th) mod 5 = 1
    expect(q('.mb-phase').textContent).toBe('Look at something 20 feet away for 20 seconds.');
    advance(1000);
    expect(q('.mb-clock').textContent).toBe('14:59');
    expect(buttonLabels()).toEqual(['Pause', 'End', 'Skip']);
    expect(locks()).toEqual(LOCKED);
    // The head names the phase, as the clock's colour does.
    expect(eyebrow()).toBe('Break');
    press('Skip');
    expect(eyebrow()).toBe('Focus');
  });

  it('a break that is ready but not started counts as idle', () => {
    setup({ focusMin: 1, autoStartNext: false });
    act(() => store.setMode('pomodoro'));
    press('Start');
    advance(60_000);
    expect(store.getSnapshot()).toMatchObject({ phase: 'break', running: false });
    expect(q('.mb-clock').textContent).toBe('05:00');
    expect(eyebrow()).toBe('Break');
    expect(buttonLabels()).toEqual(['Start']);
    expect(locks()).toEqual(FREE);
  });

  it('stopwatch hides the chips and counts up from 00:00', () => {
    setup();
    act(() => all<HTMLInputElement>('input[name="mode"]')[2]!.click());
    expect(store.getSnapshot().mode).toBe('stopwatch');
    expect(all('.mb-chips:not(.left)')).toEqual([]);
    expect(q('.mb-clock').textContent).toBe('00:00');
    press('Start');
    advance(3000);
    expect(q('.mb-clock').textContent).toBe('00:03');
    expect(q('.mb-phase').textContent).toBe('Counting up');
  });

  it('a duration chip sets the focus length while idle', () => {
    setup();
    press('45m');
    expect(store.getSnapshot().cfg.focusMin).toBe(45);
    expect(q('.mb-clock').textContent).toBe('45:00');
  });
});

describe('what is being studied', () => {
  it('offers the open tasks in list order after "No task linked"', () => {
    setup();
    expect(all<HTMLOptionElement>('#mb-task option').map((o) => [o.value, o.textContent])).toEqual([
      ['', 'No task linked'],
      ['t3', 'Essay draft'],
      ['t1', 'Problem set 4'],
    ]);
  });

  it('a linked task replaces the subject; "No task linked" keeps it', () => {
    setup();
    act(() => store.setSubject('Calculus'));
    selectTask('t1');
    expect(store.getSnapshot()).toMatchObject({ taskId: 't1', subject: 'Problem set 4' });
    expect(q<HTMLInputElement>('#mb-subject').value).toBe('Problem set 4');
    selectTask('');
    expect(store.getSnapshot()).toMatchObject({ taskId: null, subject: 'Problem set 4' });
  });

  it('a linked task that is done since still shows as linked', () => {
    setup();
    act(() => store.setTaskId('t2'));
    expect(q<HTMLSelectElement>('#mb-task').value).toBe('t2');
    expect(q<HTMLSelectElement>('#mb-task').selectedOptions[0]!.textContent).toBe('Old chapter');
  });

  it('recent-subject chips mark the current subject and set it', () => {
    setup();
    press('Biology');
    expect(store.getSnapshot().subject).toBe('Biology');
    expect(all('[aria-label="Recent subjects"] [aria-pressed="true"]').map((b) => b.textContent)).toEqual(['Biology']);
  });

  it('the recent list is read again when a notice enters the log', () => {
    setup();
    localStorage.setItem('mb.subjects', JSON.stringify(['Chemistry', 'Calculus']));
    expect(all('[aria-label="Recent subjects"] button').map((b) => b.textContent)).toEqual(['Calculus', 'Biology']);
    act(() => notices.say('success', '+25m saved'));
    expect(all('[aria-label="Recent subjects"] button').map((b) => b.textContent)).toEqual(['Chemistry', 'Calculus']);
  });

  it('the subject stays editable while the timer runs', () => {
    setup();
    press('Start');
    advance(2000);
    const input = q<HTMLInputElement>('#mb-subject');
    expect(input.disabled).toBe(false);
    act(() => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(input, 'Physics');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(store.getSnapshot().subject).toBe('Physics');
  });
});

describe('redraws', () => {
  it('ticks redraw the clock but not the scene picker, the quote or the activity list', () => {
    const renders: Record<string, number> = {};
    const count = (id: string) => () => void (renders[id] = (renders[id] ?? 0) + 1);
    setup(
      {},
      <>
        <Profiler id="scenes" onRender={count('scenes')}>
          <ScenePanel />
        </Profiler>
        <Profiler id="activity" onRender={count('activity')}>
          <RecentActivity />
        </Profiler>
      </>,
    );
    act(() => notices.say('info', 'Hello'));
    press('Start');
    const before = { ...renders };
    advance(5000);
    expect(q('.mb-clock').textContent).toBe('24:55');
    expect(renders).toEqual(before);
    expect(q('.mb-quote').textContent).toBe('Quote');
  });
});
