// The sidebar: brand, navigation, the running timer, the room and the profile.
import { memo, useLayoutEffect, useRef } from 'react';
import { PixelAvatar } from '../pixel/avatar';
import { PixelIcon } from '../pixel/icons';
import { useTimerSlice } from '../timer/useTimerSlice';
import { clockText } from '../base/time';
import { Link } from '../base/Link';
import { NAVIGATION } from './navigation';
import { ProfileBlock } from './ProfileMenu';
import type { RoutePath } from './routes';

/**
 * Brings the current item into view when the navigation is a bar that
 * scrolls sideways (narrow windows); it moves only the bar, never the page.
 */
function revealCurrent(nav: HTMLElement): void {
  if (nav.scrollWidth <= nav.clientWidth) return;
  const item = nav.querySelector<HTMLElement>('[aria-current="page"]');
  if (!item) return;
  const bar = nav.getBoundingClientRect();
  const box = item.getBoundingClientRect();
  if (box.left >= bar.left && box.right <= bar.right) return;
  nav.scrollLeft += box.left - bar.left - (bar.width - box.width) / 2;
}

const Navigation = memo(function Navigation({ current }: { current: RoutePath | null }) {
  const nav = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    if (nav.current) revealCurrent(nav.current);
  }, [current]);
  return (
    <nav aria-label="Main" className="mb-nav" ref={nav}>
      {NAVIGATION.map((group) => (
        <div key={group.title} className="mb-nav-group" role="group" aria-label={group.title}>
          <div className="velmo-sidebar-title" aria-hidden="true">
            {group.title}
          </div>
          {group.items.map((item) => (
            <Link
              key={item.route}
              href={item.route}
              className="velmo-sidebar-item"
              aria-current={current === item.route ? 'page' : undefined}
            >
              <span className="mb-ic">
                <PixelIcon name={item.icon} size={18} />
              </span>
              {item.label}
            </Link>
          ))}
        </div>
      ))}
    </nav>
  );
});

function RunningTimerCard() {
  const { running, display, brk } = useTimerSlice((s) => ({ running: s.running, display: s.display, brk: s.phase === 'break' }));
  if (!running) return null;
  return (
    <Link href="/" className="mb-mini">
      <span className="mb-mini-t">{clockText(display)}</span>
      <span className="mb-mini-l">{brk ? 'Break' : 'Focusing'}</span>
    </Link>
  );
}

function RoomCard() {
  const { roomId, roomName } = useTimerSlice((s) => ({ roomId: s.roomId, roomName: s.roomName }));
  if (roomId === null) return null;
  return (
    <Link href="/rooms/" className="mb-mini room velmo-glass-surface velmo-glass-tint-green">
      <span className="mb-mini-l">In room</span>
      <b>{roomName}</b>
    </Link>
  );
}

export function Sidebar({ current }: { current: RoutePath | null }) {
  return (
    <div className="mb-side-wrap">
      <aside className="velmo-sidebar velmo-sidebar-float mb-aside">
        <div className="mb-brand">
          <PixelAvatar seed="mossbright" level={80} size={36} />
          Mossbright
        </div>
        <Navigation current={current} />
        <div className="mb-side-cards">
          <RunningTimerCard />
          <RoomCard />
        </div>
        <ProfileBlock />
      </aside>
    </div>
  );
}
