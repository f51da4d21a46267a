import { useEffect, useSyncExternalStore } from 'react';
import { useProfile } from '../cloud/ProfileContext';
import { PixelAvatar } from '../pixel/avatar';
import { levelInfo } from '../timer/time';
import { TimerPanel } from '../timer/TimerPanel';
import { useTimerStore } from '../timer/TimerContext';
import { AuthBridgePage } from './AuthBridgePage';
import { Gates } from './Gates';
import { Link } from './Link';
import { NAVIGATION } from './navigation';
import { matchRoute } from './routeMatch';
import { NOT_FOUND_TEXT, NOT_FOUND_TITLE } from './routes';
import { router } from './router';
import { signOutUser } from './signIn';

function NotFound() {
  useEffect(() => {
    document.title = NOT_FOUND_TITLE;
  }, []);
  return <p className="mb-notfound">{NOT_FOUND_TEXT}</p>;
}

function Me() {
  const { user, profile } = useProfile();
  const timer = useTimerStore();
  if (!user || !profile) return null;
  const { level } = levelInfo(profile.totalSeconds);
  return (
    <div className="mb-me">
      <span className="velmo-avatar">
        <PixelAvatar seed={user.uid} level={level} size={44} />
      </span>
      <span className="mb-me-name">{profile.displayName}</span>
      <span className="velmo-small velmo-muted">@{profile.username}</span>
      <button type="button" className="velmo-button velmo-button-ghost velmo-button-sm" onClick={() => signOutUser(timer)}>
        Sign out
      </button>
    </div>
  );
}

function Shell() {
  const path = useSyncExternalStore(router.subscribe, router.getSnapshot, router.getSnapshot);
  const route = matchRoute(path);
  if (route === '/auth-bridge/') return <AuthBridgePage />;
  return (
    <div className="mb-shell">
      <div className="mb-side-wrap">
        <aside className="velmo-sidebar velmo-sidebar-float mb-aside">
          <div className="mb-brand">
            <PixelAvatar seed="mossbright" level={80} size={36} />
            Mossbright
          </div>
          <nav aria-label="Main">
            {NAVIGATION.map((group) => (
              <div key={group.title}>
                <div className="velmo-sidebar-title">{group.title}</div>
                {group.items.map((item) => (
                  <Link
                    key={item.route}
                    href={item.route}
                    className="velmo-sidebar-item"
                    aria-current={route === item.route ? 'page' : undefined}
                  >
                    {item.label}
                  </Link>
                ))}
              </div>
            ))}
          </nav>
          <Me />
        </aside>
      </div>
      <main className="mb-main">{route === '/' ? <TimerPanel /> : route === null ? <NotFound /> : null}</main>
    </div>
  );
}

export function App() {
  return (
    <Gates>
      <Shell />
    </Gates>
  );
}
