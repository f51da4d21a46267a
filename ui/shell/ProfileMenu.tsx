// The profile block at the foot of the sidebar and its menu.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useProfile } from '../cloud/ProfileContext';
import { PixelAvatar } from '../pixel/avatar';
import { PixelIcon } from '../pixel/icons';
import { copyText } from '../pixel/kit';
import { currentStreak, levelInfo } from '../timer/time';
import { useTimer, useTimerStore } from '../timer/TimerContext';
import { router } from './router';
import { signOutUser } from './signIn';

interface MenuEntry {
  label: string;
  icon: string;
  danger?: boolean;
  act(): void;
}

export function ProfileBlock() {
  const { user, profile } = useProfile();
  const timer = useTimer();
  const timerStore = useTimerStore();
  const [open, setOpen] = useState(false);
  const block = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (block.current && !block.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  if (!user || !profile) return null;
  const { level, pct } = levelInfo(profile.totalSeconds);
  const entries: (MenuEntry | null)[] = [
    { label: 'Settings', icon: 'settings', act: () => router.navigate('/settings/') },
    { label: `Copy @${profile.username}`, icon: 'copy', act: () => void copyText(`@${profile.username}`) },
    null,
    { label: 'Sign out', icon: 'power', danger: true, act: () => signOutUser(timerStore) },
  ];

  // Every entry closes the menu before it acts.
  const choose = (entry: MenuEntry) => {
    setOpen(false);
    entry.act();
  };
  const onKey = (e: KeyboardEvent, entry: MenuEntry) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    choose(entry);
  };

  return (
    <div className="mb-me" ref={block}>
      {open && (
        <div className="velmo-glass-menu mb-menu" role="menu">
          {entries.map((entry, i) =>
            entry ? (
              <button
                key={entry.label}
                type="button"
                role="menuitem"
                className={entry.danger ? 'is-danger' : undefined}
                onClick={() => choose(entry)}
                onKeyDown={(e) => onKey(e, entry)}
              >
                <PixelIcon name={entry.icon} size={16} />
                {entry.label}
              </button>
            ) : (
              <hr key={`sep-${i}`} className="velmo-divider" />
            ),
          )}
        </div>
      )}
      <button
        type="button"
        className="mb-me-btn"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        <span className="velmo-avatar" data-status={timer.running && timer.phase === 'focus' ? 'online' : undefined}>
          <PixelAvatar seed={user.uid} level={level} size={44} />
        </span>
        <span style={{ minWidth: 0, flex: 1 }}>
          <span className="mb-me-name" style={{ display: 'block' }}>
            {profile.displayName}
          </span>
          <span className="velmo-small velmo-muted">
            Lv {level} {'\u00b7'} 🔥 {currentStreak(profile)}
          </span>
          <span className="mb-bar" style={{ display: 'block' }}>
            <span style={{ display: 'block', width: `${Math.round(100 * pct)}%` }} />
          </span>
        </span>
      </button>
    </div>
  );
}
