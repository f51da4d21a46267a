// @vitest-environment jsdom
import { act, Profiler } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UserProfile } from '../../cloud/types';
import { FakeClock, MemoryStorage } from '../../base/testing/fakeClock';
import { levelThreshold } from '../../base/time';
import { TimerProvider } from '../TimerContext';
import { TimerStore } from '../timerStore';
import { TodayPanel } from './TodayPanel';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const TODAY = '2026-03-07';
const profile = (fields: Partial<UserProfile>): UserProfile => ({
  uid: 'student-1',
  username: 'student',
  displayName: 'Student',
  country: '',
  totalSeconds: 0,
  todayKey: TODAY,
  todaySeconds: 0,
  weekKey: '2026-03-02',
  weekSeconds: 0,
  streak: 0,
  lastDay: '',
  longestSession: 0,
  ...fields,
});

const cleanups: (() => void)[] = [];
afterEach(() => {
  while (cleanups.length) cleanups.pop()!();
  vi.useRealTimers();
});

function draw(p: UserProfile, dailyGoalMin = 120, onRender: () => void = () => {}) {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 7, 10, 0, 0));
  const clock = new FakeClock(Date.now());
  const store = new TimerStore({ clock, storage: new MemoryStorage() });
  store.setCfg({ dailyGoalMin });
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  act(() =>
    root.render(
      <TimerProvider store={store}>
        <Profiler id="today" onRender={onRender}>
          <TodayPanel profile={p} />
        </Profiler>
      </TimerProvider>,
    ),
  );
  cleanups.push(() => {
    act(() => root.unmount());
    host.remove();
    store.dispose();
  });
  const text = (sel: string) => host.querySelector(sel)?.textContent;
  const widgets = () => [...host.querySelectorAll('.mb-widgets > *')].map((w) => w.textContent);
  const bars = () => [...host.querySelectorAll<HTMLElement>('[role="progressbar"]')].map((b) => b.getAttribute('aria-valuenow'));
  return { store, clock, host, text, widgets, bars };
}

describe('Today panel', () => {
  it('shows level, goal and widgets from the profile', () => {
    const t = draw(profile({ totalSeconds: 3600, todaySeconds: 1800, streak: 4, lastDay: TODAY }));
    expect(t.text('.mb-home-level b')).toBe('Level 1');
    expect(t.text('.mb-home-level p')).toBe('30m to Lv 2');
    expect(t.text('.mb-home-goal .mb-set-row span')).toBe('30m / 2h 0m');
    expect(t.widgets()).toEqual(['Today30m', 'Streak🔥 4', 'Total1h 0m']);
    // 1800 of the 3656.58 s between level 1 and 2; 1800 of the 7200 s goal
    expect(t.bars()).toEqual(['49', '25']);
  });

  it('level 100 shows "Max level" and a full bar', () => {
    const t = draw(profile({ totalSeconds: levelThreshold(100) + 5 }));
    expect(t.text('.mb-home-level b')).toBe('Level 100');
    expect(t.text('.mb-home-level p')).toBe('Max level');
    expect(t.bars()[0]).toBe('100');
  });

  it('a goal under a minute counts as 60 s, and a lapsed streak or stale day shows 0', () => {
    const t = draw(profile({ todayKey: '2026-03-01', todaySeconds: 5000, streak: 9, lastDay: '2026-03-01' }), 0);
    expect(t.text('.mb-home-goal .mb-set-row span')).toBe('0m / 1m');
    expect(t.widgets()).toEqual(['Today0m', 'Streak🔥 0', 'Total0m']);
  });

  it("counts the running focus phase live, but not a break", () => {
    const t = draw(profile({ todaySeconds: 600 }));
    act(() => t.store.start());
    act(() => t.clock.advance(125_000));
    expect(t.text('.mb-home-goal .mb-set-row span')).toBe('12m / 2h 0m');
    expect(t.widgets()[0]).toBe('Today12m');
    act(() => t.store.stop());
    expect(t.widgets()[0]).toBe('Today10m');
  });

  it('redraws once a minute while the clock ticks, not every second', () => {
    let renders = 0;
    // a long goal keeps the bar's whole percent still over the minute
    const t = draw(profile({ todaySeconds: 600 }), 960, () => void renders++);
    act(() => t.store.start());
    const before = renders;
    act(() => t.clock.advance(59_000));
    expect(renders).toBe(before);
    act(() => t.clock.advance(1_000));
    expect(renders).toBeGreaterThan(before);
    expect(t.widgets()[0]).toBe('Today11m');
  });
});
