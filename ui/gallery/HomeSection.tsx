// The real home screen on fixture data: a timer store on a fake clock and
// in-memory storage (nothing ticks, nothing is saved), a profile and a task
// list that no cloud stands behind.
import { useEffect, useState } from 'react';
import { NoticeProvider } from '../base/NoticeContext';
import { NoticeStore } from '../base/notices';
import { FakeClock, MemoryStorage } from '../base/testing/fakeClock';
import { dayKey } from '../base/time';
import type { PlannerTask } from '../cloud/tasks';
import type { UserProfile } from '../cloud/types';
import { HomeView } from '../timer/home/HomeScreen';
import { QUOTES } from '../timer/home/homeModel';
import { TimerProvider } from '../timer/TimerContext';
import { TimerStore } from '../timer/timerStore';

type TimerShown = 'idle' | 'focus' | 'break';

const SHOWN: readonly { shown: TimerShown; label: string }[] = [
  { shown: 'idle', label: 'Idle' },
  { shown: 'focus', label: 'Focusing' },
  { shown: 'break', label: 'On break' },
];

const today = dayKey();

const PROFILE: UserProfile = {
  uid: 'gallery',
  username: 'gallery',
  displayName: 'A student with a rather long display name',
  country: 'NL',
  totalSeconds: 132 * 3600 + 45 * 60,
  todayKey: today,
  todaySeconds: 90 * 60,
  weekKey: '',
  weekSeconds: 0,
  streak: 6,
  lastDay: today,
  longestSession: 2 * 3600,
};

const task = (id: string, title: string, done = false): PlannerTask => ({ id, title, done, spentSeconds: 0, estMin: 0, due: '', createdAt: 0 });
const TASKS: PlannerTask[] = [task('t1', 'Read chapter 5'), task('t2', 'Essay outline', true), task('t3', 'Problem set 4')];

/** One entry in the activity log. */
const NOTICES = new NoticeStore();
NOTICES.say('success', 'Saved · 25m of Calculus');

/** A timer in the chosen state. */
function galleryTimer(shown: TimerShown): TimerStore {
  const clock = new FakeClock();
  const timer = new TimerStore({ clock, storage: new MemoryStorage() });
  timer.setSubject('Calculus');
  if (shown === 'focus') {
    timer.start();
    clock.advance(61_000);
  } else if (shown === 'break') {
    timer.setMode('pomodoro');
    timer.start();
    clock.advance(60_000);
    timer.skip(); // into the first break
    clock.advance(48_000);
  }
  return timer;
}

export function HomeSection() {
  const [shown, setShown] = useState<TimerShown>('idle');
  const [timer, setTimer] = useState(() => galleryTimer('idle'));
  const show = (next: TimerShown) => {
    setShown(next);
    setTimer(galleryTimer(next));
  };
  useEffect(() => () => timer.dispose(), [timer]);
  return (
    <section id="timer" aria-label="Home screen">
      <div className="velmo-segmented" role="group" aria-label="Timer state" style={{ marginBottom: 18 }}>
        {SHOWN.map((s) => (
          <button key={s.shown} type="button" aria-pressed={shown === s.shown} onClick={() => show(s.shown)}>
            {s.label}
          </button>
        ))}
      </div>
      <TimerProvider store={timer}>
        <NoticeProvider store={NOTICES}>
          <HomeView profile={PROFILE} tasks={TASKS} quote={QUOTES[0]!} />
        </NoticeProvider>
      </TimerProvider>
    </section>
  );
}
