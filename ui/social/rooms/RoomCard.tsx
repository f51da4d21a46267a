import { memo, useId } from 'react';
import { CARD_AVATARS } from '../../cloud/roomPresence';
import { useRoomMembers } from './hooks';
import { MemberAvatar } from './MemberAvatar';

export interface RoomCardProps {
  id: string;
  name: string;
  blurb: string;
  onJoin: (id: string, name: string) => void;
}

/** One room of the lobby with its live counts and the first present members. */
export const RoomCard = memo(function RoomCard({ id, name, blurb, onJoin }: RoomCardProps) {
  const members = useRoomMembers(id);
  const studying = members.filter((m) => m.studying).length;
  const titleId = useId();
  return (
    <article className="velmo-card mb-room-card" aria-labelledby={titleId}>
      <div className="velmo-card-header">
        <h2 className="velmo-card-title" id={titleId}>
          {name}
        </h2>
        <p className="velmo-card-description">{blurb}</p>
      </div>
      <div className="velmo-card-content velmo-stack velmo-gap-2">
        <div className="velmo-row velmo-gap-2 mb-room-badges">
          <span className="velmo-badge velmo-badge-soft velmo-badge-success">{studying} studying</span>
          <span className="velmo-badge velmo-badge-soft velmo-badge-info">{members.length} here</span>
        </div>
        <div className="velmo-avatar-group mb-room-avatars">
          {members.slice(0, CARD_AVATARS).map((m) => (
            <MemberAvatar key={m.uid} member={m} size={32} />
          ))}
        </div>
      </div>
      <div className="velmo-card-footer">
        <button
          type="button"
          className="velmo-button velmo-button-primary velmo-button-sm"
          aria-describedby={titleId}
          onClick={() => onJoin(id, name)}
        >
          Join room
        </button>
      </div>
    </article>
  );
});
