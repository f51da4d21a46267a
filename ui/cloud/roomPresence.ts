// Who is in a study room and what their desk shows: reading member documents
// written by other students, the presence window, desk order, message cuts,
// and the heartbeat that keeps the student's own desk current. No SDK here:
// rooms.ts connects these to Firestore.
import { clockText, levelInfo } from '../base/time';
import { systemClock, type Clock } from '../base/clock';
import type { TimerPhase } from '../base/study';

export const HEARTBEAT_MS = 25_000;
export const PRESENCE_WINDOW_MS = 90_000;
export const PRESENCE_TICK_MS = 15_000;
export const DESK_CLOCK_MS = 1000;
export const MESSAGE_MAX = 300;
export const CHAT_LIMIT = 50;
export const PUBLIC_ROOMS_LIMIT = 30;
export const CARD_AVATARS = 5;
export const ROOM_NAME_MIN = 2;
export const ROOM_NAME_MAX = 30;

export interface RoomMember {
  uid: string;
  name: string;
  country: string;
  level: number;
  studying: boolean;
  since: number | null;
  lastSeen: number;
}

export interface RoomMessage {
  id: string;
  uid: string;
  name: string;
  text: string;
  createdAt: number;
}

export interface RoomSummary {
  id: string;
  name: string;
}

const asText = (v: unknown): string => (typeof v === 'string' ? v : '');
const asNumber = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/**
 * A member document as the screen may use it. Other students write these, so
 * every field is checked for its type; a wrong one takes a harmless default
 * rather than reaching the screen.
 */
export function readMember(id: string, data: unknown): RoomMember {
  const d = (data && typeof data === 'object' ? data : {}) as Record<string, unknown>;
  const level = asNumber(d.level) ?? 0;
  return {
    uid: asText(d.uid) || id,
    name: asText(d.name),
    country: asText(d.country),
    level: Math.min(100, Math.max(0, Math.floor(level))),
    studying: d.studying === true,
    since: asNumber(d.since),
    lastSeen: asNumber(d.lastSeen) ?? 0,
  };
}

/** A chat message as the log shows it; text written past the limit by another client is cut. */
export function readMessage(id: string, data: unknown): RoomMessage {
  const d = (data && typeof data === 'object' ? data : {}) as Record<string, unknown>;
  return {
    id,
    uid: asText(d.uid),
    name: asText(d.name),
    text: cutMessage(asText(d.text)),
    createdAt: asNumber(d.createdAt) ?? 0,
  };
}

export function readRoom(id: string, data: unknown): RoomSummary {
  const d = (data && typeof data === 'object' ? data : {}) as Record<string, unknown>;
  return { id, name: asText(d.name) };
}

/** Present while the reader's clock is less than the window past the latest heartbeat. */
export function isPresent(member: Pick<RoomMember, 'lastSeen'>, now: number): boolean {
  return now - member.lastSeen < PRESENCE_WINDOW_MS;
}

export function presentMembers(members: readonly RoomMember[], now: number): RoomMember[] {
  return members.filter((m) => isPresent(m, now));
}

/** Studying members first, then the rest; each group by `since`, earliest first. */
export function orderDesks(members: readonly RoomMember[]): RoomMember[] {
  return members
    .map((m, i) => ({ m, i }))
    .sort((a, b) => {
      if (a.m.studying !== b.m.studying) return a.m.studying ? -1 : 1;
      const bySince = (a.m.since ?? 0) - (b.m.since ?? 0);
      return bySince !== 0 ? bySince : a.i - b.i;
    })
    .map(({ m }) => m);
}

/** The time line of a desk: the clock since the focus began, or "break". */
export function deskTime(member: Pick<RoomMember, 'studying' | 'since'>, now: number): string {
  if (!member.studying || member.since === null) return 'break';
  return clockText((now - member.since) / 1000);
}

/** The first `max` characters, never ending in half of a surrogate pair. */
export function cutMessage(text: string, max = MESSAGE_MAX): string {
  if (text.length <= max) return text;
  let cut = text.slice(0, max);
  const last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut;
}

/** A room matches when its lower-cased name contains the trimmed, lower-cased search. */
export function roomMatches(name: string, search: string): boolean {
  const filter = search.trim().toLowerCase();
  return filter === '' || name.toLowerCase().includes(filter);
}

/**
 * The current time, refreshed every `interval` ms while anyone listens. It
 * starts at the time of first use and stops with its last listener.
 */
export function nowTicker(interval = DESK_CLOCK_MS, clock: Clock = systemClock) {
  let now = clock.now();
  let handle: unknown = null;
  const listeners = new Set<() => void>();
  return {
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      if (handle === null) {
        now = clock.now();
        handle = clock.setInterval(() => {
          now = clock.now();
          for (const l of [...listeners]) l();
        }, interval);
      }
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0 && handle !== null) {
          clock.clearInterval(handle);
          handle = null;
        }
      };
    },
    getSnapshot: (): number => now,
  };
}

export type NowTicker = ReturnType<typeof nowTicker>;

/**
 * Keeps the present members of one room: re-filters the latest delivery
 * whenever the listener delivers and whenever the presence ticker moves.
 */
export function presenceFilter(emit: (members: RoomMember[]) => void, clock: Clock = systemClock) {
  const ticker = nowTicker(PRESENCE_TICK_MS, clock);
  let latest: RoomMember[] = [];
  let shown: RoomMember[] | null = null;
  const publish = () => {
    const present = presentMembers(latest, ticker.getSnapshot());
    // A tick that hides no one changes nothing on screen: skip the redraw.
    if (shown && present.length === shown.length && present.every((m, i) => m === shown![i])) return;
    shown = present;
    emit(present);
  };
  const stop = ticker.subscribe(publish);
  return {
    deliver(members: RoomMember[]): void {
      latest = members;
      shown = null;
      publish();
    },
    stop,
  };
}

// ---- the heartbeat -------------------------------------------------------

export interface HeartbeatTimer {
  subscribe(listener: () => void): () => void;
  getSnapshot(): { roomId: string | null; running: boolean; phase: TimerPhase };
  elapsedMs(): number;
}

export interface HeartbeatProfile {
  uid: string;
  displayName: string;
  country: string;
  totalSeconds: number;
}

export interface HeartbeatProfiles {
  subscribe(listener: () => void): () => void;
  getSnapshot(): { profile: HeartbeatProfile | null };
}

/** One desk write: the fields of the student's member document. */
export type DeskWrite = RoomMember;

export type DeskWriter = (roomId: string, desk: DeskWrite) => unknown;

/**
 * Publishes the student's desk while a room is set and a profile is loaded:
 * at once, then every 25 s. The cycle starts over, with an immediate write,
 * whenever the room, the run state, the phase, the uid or the display name
 * changes; name, country, level and studying are taken at that moment,
 * `since` and `lastSeen` at each write.
 */
export function startPresenceHeartbeat(
  timer: HeartbeatTimer,
  profiles: HeartbeatProfiles,
  write: DeskWriter,
  clock: Clock = systemClock,
): () => void {
  let key = '';
  let interval: unknown = null;

  const stopCycle = () => {
    if (interval !== null) clock.clearInterval(interval);
    interval = null;
  };

  const check = () => {
    const t = timer.getSnapshot();
    const profile = profiles.getSnapshot().profile;
    const active = t.roomId !== null && profile !== null;
    const next = active ? JSON.stringify([t.roomId, t.running, t.phase, profile.uid, profile.displayName]) : '';
    if (next === key) return;
    key = next;
    stopCycle();
    if (!active) return;

    const roomId = t.roomId as string;
    const studying = t.running && t.phase === 'focus';
    const fixed = {
      uid: profile.uid,
      name: profile.displayName,
      country: profile.country,
      level: levelInfo(profile.totalSeconds).level,
      studying,
    };
    // The focus began at one moment for the whole cycle (any pause restarts
    // it). The timer's elapsed time lags by up to one tick, which only ever
    // makes the computed start later, so the earliest value is the truest.
    let since: number | null = null;
    const beat = () => {
      const now = clock.now();
      if (studying) {
        const start = now - timer.elapsedMs();
        since = since === null ? start : Math.min(since, start);
      }
      try {
        const result = write(roomId, { ...fixed, since: studying ? since : null, lastSeen: now });
        if (result && typeof (result as Promise<unknown>).catch === 'function') (result as Promise<unknown>).catch(() => undefined);
      } catch {
        // a failed heartbeat is not reported; the next one tries again
      }
    };
    beat();
    interval = clock.setInterval(beat, HEARTBEAT_MS);
  };

  const offTimer = timer.subscribe(check);
  const offProfiles = profiles.subscribe(check);
  check();
  return () => {
    offTimer();
    offProfiles();
    stopCycle();
    key = '';
  };
}
