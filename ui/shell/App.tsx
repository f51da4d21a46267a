import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useNoticeStore } from '../base/NoticeContext';
import { useProfileStore } from '../cloud/ProfileContext';
import { startReminders } from '../timer/alerts';
import { useTimerStore } from '../timer/TimerContext';
import { useTimerSlice } from '../timer/useTimerSlice';
import { AuthBridgePage } from './AuthBridgePage';
import { FocusOverlay } from './FocusOverlay';
import { Gates } from './Gates';
import { toggleAmbientMute } from './mute';
import { NAVIGATION, arriveAtPage } from './navigation';
import { NoticeDisplay } from './notices';
import { NoticeToast } from './NoticeToast';
import { NotFound, PageHeading } from './NotFound';
import { PAGES } from './pages';
import { matchRoute } from './routeMatch';
import { router } from '../base/router';
import type { RoutePath } from './routes';
import { Sidebar } from './Sidebar';
import { startShell } from './startup';

const PAGE_NAMES = new Map<RoutePath, string>(NAVIGATION.flatMap((g) => g.items.map((i) => [i.route, i.label] as const)));

function Page({ route }: { route: RoutePath | null }) {
  if (route === null) return <NotFound />;
  const Screen = PAGES[route];
  return Screen ? <Screen /> : <PageHeading title={PAGE_NAMES.get(route) ?? 'Mossbright'} />;
}

function Shell() {
  const path = useSyncExternalStore(router.subscribe, router.getSnapshot, router.getSnapshot);
  const focusMode = useTimerSlice((s) => s.focusMode);
  const route = matchRoute(path || '/');
  const main = useRef<HTMLElement>(null);
  const shownPath = useRef(path);
  // A move to another screen (not the first one shown) opens it at its top
  // with focus on its heading.
  useLayoutEffect(() => {
    if (shownPath.current === path) return;
    shownPath.current = path;
    return main.current ? arriveAtPage(main.current) : undefined;
  }, [path]);
  if (route === '/auth-bridge/') return <AuthBridgePage />;
  return (
    <div className="mb-shell">
      <Sidebar current={route} />
      <main className="mb-main" ref={main}>
        <Page route={route} />
      </main>
      {focusMode && <FocusOverlay />}
    </div>
  );
}

export function App() {
  const timer = useTimerStore();
  const profiles = useProfileStore();
  const bus = useNoticeStore();
  const [notices] = useState(() => new NoticeDisplay(bus));
  useEffect(
    () =>
      startShell({
        timer,
        profiles,
        toggleMute: toggleAmbientMute,
        services: [() => notices.start(), () => startReminders(timer, profiles, bus.say)],
      }),
    [timer, profiles, bus, notices],
  );
  return (
    <>
      <Gates>
        <Shell />
      </Gates>
      <NoticeToast display={notices} />
    </>
  );
}
