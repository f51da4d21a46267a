import { createRoot } from 'react-dom/client';
import { NoticeProvider } from '../base/NoticeContext';
import { NoticeStore } from '../base/notices';
import { firebaseProfileBackend } from '../cloud/profileBackend';
import { ProfileProvider } from '../cloud/ProfileContext';
import { ProfileStore } from '../cloud/profileStore';
import { attachRooms } from '../cloud/rooms';
import '../pixel/styles/app.css';
import { recordSession } from '../cloud/sessions';
import { gate, toggleMute } from '../timer/ambient';
import { notify, playChime, primeNotificationPermission } from '../timer/alerts';
import { attachCloseGuard, attachDocumentTitle, attachUnloadGuard } from '../timer/pageEffects';
import { attachPendingRetry, createSaveSession } from '../timer/recording';
import { TimerProvider } from '../timer/TimerContext';
import { TimerStore } from '../timer/timerStore';
import { App } from './App';
import { closeGuardHost, isInsideHost } from './host';
import { setMuteToggle } from './mute';
import { applyStoredLook } from './startup';

// The stored theme and preferences go on the page before anything is drawn.
applyStoredLook();

// Both stores live as long as the page, above every route and the sign-in
// gate, so the timer keeps running while the student moves between screens.
const profiles = new ProfileStore(firebaseProfileBackend());
profiles.start();
const timer = new TimerStore();
const notices = new NoticeStore();
attachDocumentTitle(timer);
attachUnloadGuard(timer);
attachRooms(timer, profiles);
const saveSession = createSaveSession({ timer, say: notices.say, profile: () => profiles.getSnapshot().profile, record: recordSession, notify });
// Sessions whose save failed are saved once the cloud can be reached again.
attachPendingRetry({ profiles, retry: saveSession.retryPending });
timer.attach({
  saveSession,
  // An alert no notification or kit toast could show becomes a notice.
  notify: (title, body, enabled) => notify(title, body, enabled, (text) => notices.say('info', text)),
  playChime,
  primeNotificationPermission,
  gate,
});
setMuteToggle(toggleMute);
// In the desktop window, closing it asks before a running focus session is lost.
if (isInsideHost()) attachCloseGuard(timer, closeGuardHost());

// Only the test build (the gallery build) defines this as true; elsewhere the
// block is removed from the bundle.
declare const __MB_TEST_SEAMS__: boolean | undefined;
if (typeof __MB_TEST_SEAMS__ !== 'undefined' && __MB_TEST_SEAMS__) {
  Object.assign(window, { mbTest: { timer, notices, profiles, setMuteToggle } });
}

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <ProfileProvider store={profiles}>
      <TimerProvider store={timer}>
        <NoticeProvider store={notices}>
          <App />
        </NoticeProvider>
      </TimerProvider>
    </ProfileProvider>,
  );
}
