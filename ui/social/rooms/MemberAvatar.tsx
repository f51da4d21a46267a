import { PixelAvatar } from '../../pixel/avatar';
import type { RoomMember } from '../../cloud/roomPresence';

/** A member's portrait in the kit's avatar frame, with a presence dot while studying. */
export function MemberAvatar({ member, size, className }: { member: RoomMember; size: number; className?: string }) {
  const classes = ['velmo-avatar', size <= 32 ? 'velmo-avatar-sm' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <span className={classes} data-status={member.studying ? 'online' : undefined} title={member.name || undefined}>
      <PixelAvatar seed={member.uid} level={member.level} size={size} />
    </span>
  );
}
