// The profile block at the foot of the sidebar and its menu.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { useProfile } from '../cloud/ProfileContext';
import { PixelAvatar } from '../pixel/avatar';
import { PixelIcon } from '../pixel/icons';
import { copyText } from '../pixel/kit';
import { useTimerStore } from '../timer/TimerContext';
import { currentStreak, levelInfo } from '../base/time';
import { router } from '../base/router';
import { useTimerSlice } from '../timer/useTimerSlice';
import { signOutUser } from './signIn';

interface MenuEntry {
  label: string;
  icon: string;
  danger?: boolean;
  act(): void;
}

export function ProfileBlock() {
  const { user, profile } = useProfile();
  const focusing = useTimerSlice((s) => s.running && s.phase === 'focus');
  const timerStore = useTimerStore();
  const [open, setOpen] = useState(false);
  const block = useRef<HTMLDivElement>(null);
  const opener = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const focusFirst = useRef(false);
  const menuId = useId();

  useEffect(() => {
    if (!open) return;
    if (focusFirst.current) menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    focusFirst.current = false;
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
    { label: 'Sign out', icon: 'power', danger: true, act: () => void signOutUser(timerStore) },
  ];

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) opener.current?.focus();
  };
  // Every entry closes the menu before it acts.
  const choose = (entry: MenuEntry) => {
    close(true);
    entry.act();
  };
  const onEntryKey = (e: KeyboardEvent<HTMLButtonElement>, entry: MenuEntry) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      choose(entry);
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
      const at = items.indexOf(e.currentTarget);
      const next = (at + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length;
      items[next]?.focus();
    }
  };
  const onBlockKey = (e: KeyboardEvent) => {
    if (open && e.key === 'Escape') {
      e.preventDefault();
      close(true);
    }
  };

  return (
    <div
      className="mb-me"
      ref={block}
      onKeyDown={onBlockKey}
      onBlur={(e) => {
        if (open && !block.current?.contains(e.relatedTarget as Node | null) && e.relatedTarget !== null) close(false);
      }}
    >
      <button
        ref={opener}
        type="button"
        className="mb-me-btn"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={(e) => {
          // A click made with the keyboard (Enter or Space) moves focus into the menu.
          focusFirst.current = !open && e.detail === 0;
          setOpen(!open);
        }}
      >
        <span className="velmo-avatar" data-status={focusing ? 'online' : undefined}>
          <PixelAvatar seed={user.uid} level={level} size={44} />
        </span>
        <span className="mb-me-text">
          <span className="mb-me-name">{profile.displayName}</span>
          <span className="mb-me-line">
            Lv {level} {'\u00b7'} 🔥 {currentStreak(profile)}
          </span>
          <span className="mb-bar" role="presentation">
            <span style={{ width: `${Math.round(100 * pct)}%` }} />
          </span>
        </span>
      </button>
      {open && (
        <div className="velmo-glass-menu mb-menu" role="menu" id={menuId} aria-label="Profile" ref={menu}>
          {entries.map((entry, i) =>
            entry ? (
              <button
                key={entry.label}
                type="button"
                role="menuitem"
                className={entry.danger ? 'is-danger' : undefined}
                onClick={() => choose(entry)}
                onKeyDown={(e) => onEntryKey(e, entry)}
              >
                <PixelIcon name={entry.icon} size={16} />
                {entry.label}
              </button>
            ) : (
              <hr key={`sep-${i}`} className="velmo-divider" role="separator" />
            ),
          )}
        </div>
      )}
    </div>
  );
}
