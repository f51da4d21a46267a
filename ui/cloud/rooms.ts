// Study rooms in the cloud: the built-in rooms, creating and finding rooms,
// chat messages, the live views of rooms, desks and chat, and the presence
// that follows the timer wherever the student is.
import {
  collection,
  deleteDoc,
  doc,
  getDocsFromServer,
  limit,
  onSnapshot,
  orderBy,
  query,
  setDoc,
  where,
} from 'firebase/firestore';
import { systemClock, type Clock } from '../base/clock';
import { getCloud, requireCloud } from './firebase';
import { makeJoinCode, normalizeJoinCode } from './joinCode';
import { commitNow, followWrite } from './writes';
import { DESK_LATE_TEXT, deskStatus, type DeskStatusStore } from './deskStatus';
import {
  CHAT_LIMIT,
  PUBLIC_ROOMS_LIMIT,
  cutMessage,
  presenceFilter,
  readMember,
  readMessage,
  readRoom,
  roomMatches,
  startPresenceHeartbeat,
  type DeskWrite,
  type HeartbeatProfiles,
  type HeartbeatTimer,
  type RoomMember,
  type RoomMessage,
  type RoomSummary,
} from './roomPresence';
import type { UserProfile } from './types';

export interface BuiltInRoom extends RoomSummary {
  blurb: string;
}

/** Rooms every student has; they have no room document, only members and messages. */
export const BUILT_IN_ROOMS: readonly BuiltInRoom[] = [
  { id: 'cafe', name: 'Café', blurb: 'Warm lights, quiet music.' },
  { id: 'library', name: 'Library', blurb: 'Silent focus. Phones away.' },
  { id: 'night', name: 'Night desk', blurb: 'For the late-night grind.' },
];

export const PUBLIC_ROOM_BLURB = 'Public room';
export const NO_ROOM_MESSAGE = 'No room with that code.';

const BUILT_IN_IDS = new Set(BUILT_IN_ROOMS.map((r) => r.id));

/**
 * The lobby's cards for a search: matching built-in rooms in their fixed
 * order, then matching public rooms in listener order. A room document under
 * a built-in id is left out: it would be a second card for the same room.
 */
export function lobbyRooms(publicRooms: readonly RoomSummary[], search: string): BuiltInRoom[] {
  return [
    ...BUILT_IN_ROOMS.filter((r) => roomMatches(r.name, search)),
    ...publicRooms
      .filter((r) => !BUILT_IN_IDS.has(r.id) && roomMatches(r.name, search))
      .map((r) => ({ ...r, blurb: PUBLIC_ROOM_BLURB })),
  ];
}

/**
 * Adds a room with a fresh join code; resolves with its id and code once the
 * server has it (the code is only worth showing then), rejects offline.
 */
export async function createRoom(
  profile: Pick<UserProfile, 'uid'>,
  name: string,
  isPublic: boolean,
): Promise<{ id: string; code: string }> {
  const { db } = requireCloud();
  const code = makeJoinCode();
  const ref = doc(collection(db, 'rooms'));
  await commitNow(db, (tx) =>
    tx.set(ref, {
      name,
      isPublic,
      code,
      ownerId: profile.uid,
      createdAt: Date.now(),
    }),
  );
  return { id: ref.id, code };
}

/**
 * The room whose code is the typed one, trimmed and upper-cased. Asked of the
 * server: offline, the empty cache would wrongly say there is no such room.
 */
export async function findRoomByCode(typed: string): Promise<RoomSummary> {
  const { db } = requireCloud();
  const snap = await getDocsFromServer(query(collection(db, 'rooms'), where('code', '==', normalizeJoinCode(typed)), limit(1)));
  const found = snap.docs[0];
  if (!found) throw new Error(NO_ROOM_MESSAGE);
  return readRoom(found.id, found.data());
}

/**
 * Adds a chat message, cut to the longest a message may be; resolves once the
 * server has it. Offline it rejects rather than waiting to land minutes later.
 */
export async function sendRoomMessage(
  profile: Pick<UserProfile, 'uid' | 'displayName'>,
  roomId: string,
  text: string,
): Promise<void> {
  const { db } = requireCloud();
  const ref = doc(collection(db, 'rooms', roomId, 'messages'));
  const message = { uid: profile.uid, name: profile.displayName, text: cutMessage(text), createdAt: Date.now() };
  await commitNow(db, (tx) => tx.set(ref, message));
}

const ignore = () => undefined;

/** Public rooms (at most 30), live; a failing listener keeps the last list. */
export function watchPublicRooms(onRooms: (rooms: RoomSummary[]) => void): () => void {
  const cloud = getCloud();
  if (!cloud) return ignore;
  const q = query(collection(cloud.db, 'rooms'), where('isPublic', '==', true), limit(PUBLIC_ROOMS_LIMIT));
  return onSnapshot(q, (snap) => onRooms(snap.docs.map((d) => readRoom(d.id, d.data()))), ignore);
}

/**
 * The present members of a room, live: re-filtered on every delivery and
 * every 15 s. Without a room, an empty list.
 */
export function watchRoomMembers(
  roomId: string | null,
  onMembers: (members: RoomMember[]) => void,
  clock: Clock = systemClock,
): () => void {
  const cloud = getCloud();
  if (roomId === null || !cloud) {
    onMembers([]);
    return ignore;
  }
  const filter = presenceFilter(onMembers, clock);
  const stopListening = onSnapshot(
    collection(cloud.db, 'rooms', roomId, 'members'),
    (snap) => filter.deliver(snap.docs.map((d) => readMember(d.id, d.data()))),
    ignore,
  );
  return () => {
    stopListening();
    filter.stop();
  };
}

/**
 * A room's join code, live; null for a built-in room (it has no document) and
 * for a room whose document holds no code. A failing listener keeps the last.
 */
export function watchRoomCode(roomId: string, onCode: (code: string | null) => void): () => void {
  const cloud = getCloud();
  if (!cloud || BUILT_IN_IDS.has(roomId)) {
    onCode(null);
    return ignore;
  }
  return onSnapshot(
    doc(cloud.db, 'rooms', roomId),
    (snap) => {
      const code: unknown = snap.get('code');
      onCode(typeof code === 'string' && code !== '' ? code : null);
    },
    ignore,
  );
}

/** The newest 50 messages of a room, oldest first, live. */
export function watchRoomMessages(roomId: string, onMessages: (messages: RoomMessage[]) => void): () => void {
  const cloud = getCloud();
  if (!cloud) return ignore;
  const q = query(collection(cloud.db, 'rooms', roomId, 'messages'), orderBy('createdAt', 'desc'), limit(CHAT_LIMIT));
  return onSnapshot(q, (snap) => onMessages(snap.docs.map((d) => readMessage(d.id, d.data())).reverse()), ignore);
}

function writeDesk(roomId: string, desk: DeskWrite): Promise<void> {
  const { db } = requireCloud();
  return setDoc(doc(db, 'rooms', roomId, 'members', desk.uid), desk, { merge: true });
}

/** A desk writer whose newest write's fate reaches `status` (older beats' answers are stale). */
export function followedDeskWriter(
  write: (roomId: string, desk: DeskWrite) => Promise<void>,
  status: DeskStatusStore,
  clock: Clock = systemClock,
): (roomId: string, desk: DeskWrite) => Promise<void> {
  let newest = 0;
  return (roomId, desk) => {
    const beat = ++newest;
    const sent = write(roomId, desk);
    followWrite(
      sent,
      'show your desk in the room',
      {
        saved: () => beat === newest && status.report(roomId, null),
        late: () => beat === newest && status.report(roomId, { failed: false, text: DESK_LATE_TEXT }),
        failed: (text) => beat === newest && status.report(roomId, { failed: true, text }),
      },
      clock,
    );
    return sent;
  };
}

/**
 * Connects rooms to the timer: leaving deletes the student's desk without
 * waiting, and the heartbeat publishes it while a room is set. Returns a
 * function that undoes both.
 */
export function attachRooms(
  timer: HeartbeatTimer & { attach(hooks: { leaveRoom(roomId: string): unknown }): () => void },
  profiles: HeartbeatProfiles,
): () => void {
  const leaveRoom = (roomId: string) => {
    const profile = profiles.getSnapshot().profile;
    const cloud = getCloud();
    deskStatus.report(roomId, null);
    if (!profile || !cloud) return;
    // A leave that does not reach the cloud ends on its own: the desk drops
    // out of everyone's view once its heartbeat is older than the presence window.
    deleteDoc(doc(cloud.db, 'rooms', roomId, 'members', profile.uid)).catch(ignore);
  };
  const detach = timer.attach({ leaveRoom });
  const stopHeartbeat = startPresenceHeartbeat(timer, profiles, followedDeskWriter(writeDesk, deskStatus));
  return () => {
    stopHeartbeat();
    detach();
  };
}
