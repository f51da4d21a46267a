import { useEffect, useSyncExternalStore } from 'react';
import { PixelAvatar } from '../pixel/avatar';
import { AuthBridgePage } from './AuthBridgePage';
import { Gates } from './Gates';
import { Link } from './Link';
import { NAVIGATION } from './navigation';
import { PAGES } from './pages';
import { matchRoute } from './routeMatch';
import { NOT_FOUND_TEXT, NOT_FOUND_TITLE } from './routes';
import { router } from './router';
import { ProfileBlock } from './ProfileMenu';

function NotFound() {
  useEffect(() => {
    document.title = NOT_FOUND_TITLE;
  }, []);
  return <p className="mb-notfound">{NOT_FOUND_TEXT}</p>;
}

function Shell() {
  const path = useSyncExternalStore(router.subscribe, router.getSnapshot, router.getSnapshot);
  const route = matchRoute(path);
  if (route === '/auth-bridge/') return <AuthBridgePage />;
  const Page = route === null ? null : PAGES[route];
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
          <ProfileBlock />
        </aside>
      </div>
      <main className="mb-main">{route === null ? <NotFound /> : Page ? <Page /> : null}</main>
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
