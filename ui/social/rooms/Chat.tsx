import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { MESSAGE_MAX, type RoomMessage } from '../../cloud/roomPresence';
import { sendRoomMessage, watchRoomMessages } from '../../cloud/rooms';
import type { UserProfile } from '../../cloud/types';
import { KitCounter } from '../../pixel/kit';
import { messageMoment, messageTime } from './messageTime';

/** One message: the sender in bold, the text, and when it was written. */
function Message({ message, own, now }: { message: RoomMessage; own: boolean; now: number }) {
  const when = messageTime(message.createdAt, now);
  return (
    <p className={`mb-msg${own ? ' me' : ''}`}>
      <span className="mb-msg-body">
        <b>{message.name}</b> {message.text}
      </span>
      {when && (
        <time className="mb-msg-time" dateTime={new Date(message.createdAt).toISOString()} title={messageMoment(message.createdAt)}>
          {when}
        </time>
      )}
    </p>
  );
}

/** The room's chat: the newest messages, oldest first, and a field to write. */
export function Chat({ roomId, profile }: { roomId: string; profile: Pick<UserProfile, 'uid' | 'displayName'> }) {
  const [messages, setMessages] = useState<RoomMessage[]>([]);
  const [draft, setDraft] = useState('');
  const log = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    setMessages([]);
    return watchRoomMessages(roomId, setMessages);
  }, [roomId]);

  useLayoutEffect(() => {
    const el = log.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [messages]);

  const send = () => {
    const text = draft.trim();
    if (!text) return;
    // Sent without waiting: a failed message simply never shows in the log.
    sendRoomMessage(profile, roomId, text).catch(() => undefined);
    setDraft('');
  };

  // The kit's counter and autosize follow typing only; a field cleared from
  // script tells them to read it again (after React has written the value).
  useLayoutEffect(() => {
    if (draft === '') field.current?.dispatchEvent(new Event('velmo:refresh', { bubbles: true }));
  }, [draft]);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      send();
    }
  };

  return (
    <section className="mb-panel mb-chat" aria-labelledby="mb-chat-h">
      <h2 className="mb-h" id="mb-chat-h">
        Chat
      </h2>
      <div className="mb-chat-log" ref={log} role="log" aria-label="Messages" tabIndex={0}>
        {messages.length === 0 ? (
          <p className="mb-empty">No messages yet.</p>
        ) : (
          messages.map((m) => <Message key={m.id} message={m} own={m.uid === profile.uid} now={Date.now()} />)
        )}
      </div>
      <form
        className="mb-chat-form"
        onSubmit={(e) => {
          e.preventDefault();
          send();
        }}
      >
        <KitCounter>
          <textarea
            ref={field}
            className="velmo-textarea"
            rows={1}
            data-velmo-autosize=""
            data-max-rows="4"
            maxLength={MESSAGE_MAX}
            placeholder={'Say hi\u2026  (Enter to send)'}
            aria-label="Message"
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={onKeyDown}
          />
        </KitCounter>
        <button type="submit" className="velmo-button velmo-button-primary">
          Send
        </button>
      </form>
    </section>
  );
}
