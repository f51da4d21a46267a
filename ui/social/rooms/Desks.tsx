import { memo } from 'react';
import { deskTime, orderDesks, type NowTicker, type RoomMember } from '../../cloud/roomPresence';
import { CountryBadge } from '../CountryBadge';
import { useNow } from './hooks';
import { MemberAvatar } from './MemberAvatar';
import { Panel } from '../../pixel/kit';

/** The desk's time line; the only part of a desk that changes every second. */
function DeskClock({ member, ticker }: { member: RoomMember; ticker: NowTicker }) {
  const now = useNow(ticker);
  return <div className="t">{deskTime(member, now)}</div>;
}

/** The time line of a desk on a break needs no clock at all. */
function DeskTime({ member, ticker }: { member: RoomMember; ticker: NowTicker }) {
  if (!member.studying || member.since === null) return <div className="t">break</div>;
  return <DeskClock member={member} ticker={ticker} />;
}

const Desk = memo(function Desk({ member, ticker }: { member: RoomMember; ticker: NowTicker }) {
  return (
    <li className={`mb-desk ${member.studying ? 'live' : 'idle'}`}>
      <MemberAvatar member={member} size={64} className="mb-desk-ava" />
      <div className="mb-desk-name">{member.name}</div>
      <CountryBadge code={member.country} />
      <DeskTime member={member} ticker={ticker} />
      <div className="plank" aria-hidden="true" />
    </li>
  );
});

/** Everyone present in the room, studying students first. */
export function Desks({ members, ticker }: { members: RoomMember[]; ticker: NowTicker }) {
  const ordered = orderDesks(members);
  return (
    <Panel id="mb-desks-h" title={`${members.length} at their desks`}>
      {ordered.length === 0 ? (
        <p className="mb-empty">Starting your timer puts you at a desk.</p>
      ) : (
        <ul className="mb-desks" aria-labelledby="mb-desks-h">
          {ordered.map((m) => (
            <Desk key={m.uid} member={m} ticker={ticker} />
          ))}
        </ul>
      )}
    </Panel>
  );
}
