import { DESK_CLOCK_MS } from '../../cloud/roomPresence';
import type { UserProfile } from '../../cloud/types';
import { clockText } from '../../base/time';
import { PageHead } from '../../pixel/kit';
import { useTimerStore } from '../../timer/TimerContext';
import { Chat } from './Chat';
import { Desks } from './Desks';
import { useTimerSlice } from '../../timer/useTimerSlice';
import { useDeskProblem, useNowTicker, useRoomCode, useRoomMembers } from './hooks';
import { RoomCodeLine } from './RoomCodeLine';

/** Starts or pauses the timer; shows the running clock. */
function TimerButton() {
  const store = useTimerStore();
  const running = useTimerSlice((s) => s.running);
  const display = useTimerSlice((s) => (s.running ? clockText(s.display) : ''));
  return running ? (
    <button type="button" className="velmo-button velmo-button-warning" aria-label="Pause timer" onClick={store.pause}>
      {'\u23f8 '}
      {display}
    </button>
  ) : (
    <button type="button" className="velmo-button velmo-button-primary" aria-label="Start timer" onClick={store.start}>
      {'\u25b6 Start'}
    </button>
  );
}

/** The room's join code with a copy button; built-in rooms have none. */
function RoomCode({ roomId }: { roomId: string }) {
  const code = useRoomCode(roomId);
  if (code === null) return null;
  return <RoomCodeLine code={code} />;
}

/** Said while the others cannot see the student's desk (offline, or refused). */
function DeskNote({ roomId }: { roomId: string }) {
  const problem = useDeskProblem(roomId);
  if (!problem) return null;
  return (
    <p className={problem.failed ? 'mb-error' : 'mb-info'} role={problem.failed ? 'alert' : 'status'}>
      {problem.text}
    </p>
  );
}

/** The room the student is in: desks of everyone present and the chat. */
export function RoomView({ roomId, roomName, profile }: { roomId: string; roomName: string; profile: UserProfile }) {
  const store = useTimerStore();
  const members = useRoomMembers(roomId);
  const ticker = useNowTicker(DESK_CLOCK_MS);
  return (
    <div className="mb-rooms mb-room-live velmo-stack velmo-gap-3">
      <PageHead
        eyebrow="Live room"
        title={roomName}
        subtitle={<RoomCode roomId={roomId} />}
        actions={
          <div className="velmo-row velmo-gap-2" role="toolbar" aria-label="Room actions">
            <TimerButton />
            <button type="button" className="velmo-button velmo-button-soft" aria-label="Leave room" onClick={store.leaveRoom}>
              {'\ud83d\udeaa Leave'}
            </button>
          </div>
        }
      />
      <DeskNote roomId={roomId} />
      <div className="mb-room-layout">
        <Desks members={members} ticker={ticker} />
        <Chat roomId={roomId} profile={profile} />
      </div>
    </div>
  );
}
