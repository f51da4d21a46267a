import { useCallback, useState } from 'react';
import { useProfile } from '../../cloud/ProfileContext';
import { levelInfo } from '../../base/time';
import { useTimerStore } from '../../timer/TimerContext';
import { Lobby } from './Lobby';
import { RoomView } from './RoomView';
import { useTimerSlice } from '../../timer/useTimerSlice';
import './rooms.css';

/** "/rooms/": the lobby, or the room the student is in. */
export function RoomsPage() {
  const { profile } = useProfile();
  const store = useTimerStore();
  const roomId = useTimerSlice((s) => s.roomId);
  const roomName = useTimerSlice((s) => s.roomName);
  // The code of a room made here stays shown for as long as the screen is open.
  const [createdCode, setCreatedCode] = useState<string | null>(null);
  const onCreated = useCallback(
    (id: string, name: string, code: string) => {
      setCreatedCode(code);
      store.joinRoom(id, name);
    },
    [store],
  );

  if (!profile) return null;
  if (roomId !== null) return <RoomView roomId={roomId} roomName={roomName} profile={profile} />;
  return (
    <Lobby
      uid={profile.uid}
      level={levelInfo(profile.totalSeconds).level}
      createdCode={createdCode}
      onCreated={onCreated}
      onJoin={store.joinRoom}
    />
  );
}
