import { KitCopyButton } from '../../pixel/kit';

/** "Room code: ABC123" with a button that copies it; the lobby and the room view show it alike. */
export function RoomCodeLine({ code }: { code: string }) {
  return (
    <p className="mb-room-code">
      <span>
        Room code: <span className="mb-code">{code}</span>
      </span>
      <KitCopyButton text={code} label="Copy code" />
    </p>
  );
}
