// The home screen and an empty root, each on its own timer store and fake
// clock, inside a jsdom window, for bench/tick-cost.
import { useSyncExternalStore } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { ProfileProvider } from '../ui/cloud/ProfileContext';
import { ProfileStore } from '../ui/cloud/profileStore';
import { FakeClock, MemoryStorage } from '../ui/base/testing/fakeClock';
import { NoticeProvider } from '../ui/base/NoticeContext';
import { NoticeStore } from '../ui/base/notices';
import { TimerProvider, useTimerStore } from '../ui/timer/TimerContext';
import { TimerStore } from '../ui/timer/timerStore';
import { HomeScreen } from '../ui/timer/home/HomeScreen';
import { profile } from './stats-render-page/sessions';

/** A signed-in student whose profile is already loaded; no cloud behind it. */
function loadedProfileStore(): ProfileStore {
  const store = new ProfileStore({
    configured: true,
    onAuthState: (report) => {
      report({ uid: profile.uid, email: null, displayName: profile.displayName });
      return () => {};
    },
    ensureProfile: () => Promise.resolve(),
    watchProfile: (_uid, onProfile) => {
      onProfile(profile);
      return () => {};
    },
    logFailure: () => {},
  });
  store.start();
  return store;
}

/** The baseline: a root that follows every change of the store and draws nothing. */
function EmptyFollower() {
  const store = useTimerStore();
  useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
  return null;
}

export interface TickRig {
  /** Advances the running timer by `ticks` ticks of 250 ms, with every redraw done. */
  run(ticks: number): void;
  markupSize(): number;
}

export function mount(kind: 'home' | 'empty'): TickRig {
  const clock = new FakeClock(Date.now());
  const timer = new TimerStore({ clock, storage: new MemoryStorage() });
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  flushSync(() =>
    root.render(
      <ProfileProvider store={loadedProfileStore()}>
        <NoticeProvider store={new NoticeStore(clock)}>
          <TimerProvider store={timer}>{kind === 'home' ? <HomeScreen /> : <EmptyFollower />}</TimerProvider>
        </NoticeProvider>
      </ProfileProvider>,
    ),
  );
  flushSync(() => timer.setCfg({ focusMin: 180 }));
  flushSync(() => timer.start());
  return {
    run(ticks) {
      for (let i = 0; i < ticks; i++) flushSync(() => clock.advance(250));
    },
    markupSize: () => host.innerHTML.length,
  };
}
