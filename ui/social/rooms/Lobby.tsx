import { useEffect, useState } from 'react';
import { lobbyRooms, watchPublicRooms } from '../../cloud/rooms';
import type { RoomSummary } from '../../cloud/roomPresence';
import { KitSearchField, PageHead } from '../../pixel/kit';
import { CreateRoomPanel } from './CreateRoomPanel';
import { JoinCodePanel } from './JoinCodePanel';
import { RoomCard } from './RoomCard';

export interface LobbyProps {
  uid: string;
  level: number;
  createdCode: string | null;
  onCreated: (id: string, name: string, code: string) => void;
  onJoin: (id: string, name: string) => void;
}

/** Every room a student can walk into: built-in, public, by code, or a new one. */
export function Lobby({ uid, level, createdCode, onCreated, onJoin }: LobbyProps) {
  const [publicRooms, setPublicRooms] = useState<RoomSummary[]>([]);
  const [search, setSearch] = useState('');
  useEffect(() => watchPublicRooms(setPublicRooms), []);

  const cards = lobbyRooms(publicRooms, search);

  return (
    <div className="mb-rooms velmo-stack velmo-gap-3">
      <PageHead
        eyebrow="Together"
        title="Study rooms"
        actions={<KitSearchField value={search} onChange={setSearch} placeholder="Find a room" />}
      />
      {cards.length > 0 ? (
        <div className="mb-grid mb-cols-3 mb-room-grid">
          {cards.map((room) => (
            <RoomCard key={room.id} id={room.id} name={room.name} blurb={room.blurb} onJoin={onJoin} />
          ))}
        </div>
      ) : (
        <div className="mb-panel mb-empty" role="status">
          No room matches “{search}”.
        </div>
      )}
      <div className="mb-grid mb-cols-2">
        <CreateRoomPanel uid={uid} code={createdCode} onCreated={onCreated} />
        <JoinCodePanel onFound={onJoin} />
      </div>
      <hr className="velmo-divider" />
      <p className="velmo-muted">
        Your level: {level}. Start your timer inside a room and friends see you studying live.
      </p>
    </div>
  );
}
