import { createRoot } from 'react-dom/client';
import { firebaseProfileBackend } from '../cloud/profileBackend';
import { ProfileProvider } from '../cloud/ProfileContext';
import { ProfileStore } from '../cloud/profileStore';
import { attachRooms } from '../cloud/rooms';
import '../pixel/styles/app.css';
import { attachDocumentTitle, attachUnloadGuard } from '../timer/pageEffects';
import { TimerProvider } from '../timer/TimerContext';
import { TimerStore } from '../timer/timerStore';
import { App } from './App';
import { applyStoredLook } from './startup';

// The stored theme and preferences go on the page before anything is drawn.
applyStoredLook();

// Both stores live as long as the page, above every route and the sign-in
// gate, so the timer keeps running while the student moves between screens.
const profiles = new ProfileStore(firebaseProfileBackend());
profiles.start();
const timer = new TimerStore();
attachDocumentTitle(timer);
attachUnloadGuard(timer);
attachRooms(timer, profiles);

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <ProfileProvider store={profiles}>
      <TimerProvider store={timer}>
        <App />
      </TimerProvider>
    </ProfileProvider>,
  );
}
