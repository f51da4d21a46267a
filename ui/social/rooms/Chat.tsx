import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { MESSAGE_MAX, type RoomMessage } from '../../cloud/roomPresence';
import { sendRoomMessage, watchRoomMessages } from '../../cloud/rooms';
import type { UserProfile } from '../../cloud/types';
import { failureText } from '../../cloud/writes';
import { KitCounter, Panel } from '../../pixel/kit';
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
  const [error, setError] = useState<string | null>(null);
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

  // The box is emptied once the server has the message, unless something new
  // was typed meanwhile; a message that could not be sent comes back to an
  // empty box, to send again. Several may be on their way at once, but the
  // same text only once: Enter pressed again during a slow send is not a
  // second message.
  const sending = useRef(new Set<string>());
  const send = async () => {
    const text = draft.trim();
    if (!text || sending.current.has(text)) return;
    sending.current.add(text);
    setError(null);
    try {
      await sendRoomMessage(profile, roomId, text);
      setDraft((current) => (current.trim() === text ? '' : current));
    } catch (failure) {
      setDraft((current) => (current.trim() === '' ? text : current));
      setError(failureText('send the message', failure));
    } finally {
      sending.current.delete(text);
    }
  };

  // The kit's counter and autosize follow typing only; a field cleared from
  // script tells them to read it again (after React has written the value).
  useLayoutEffect(() => {
    if (draft === '') field.current?.dispatchEvent(new Event('velmo:refresh', { bubbles: true }));
  }, [draft]);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void send();
    }
  };

  return (
    <Panel id="mb-chat-h" title="Chat" className="mb-chat">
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
          void send();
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
        {error !== null && (
          <p className="mb-error mb-chat-error" role="alert">
            {error}
          </p>
        )}
      </form>
    </Panel>
  );
}
