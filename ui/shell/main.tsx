import { createRoot } from 'react-dom/client';
import '../pixel/styles/app.css';
import { attachDocumentTitle, attachUnloadGuard } from '../timer/pageEffects';
import { TimerProvider } from '../timer/TimerContext';
import { TimerStore } from '../timer/timerStore';
import { App } from './App';

// The timer lives as long as the page, above every route, so it keeps running
// while the student moves between screens.
const timer = new TimerStore();
attachDocumentTitle(timer);
attachUnloadGuard(timer);

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <TimerProvider store={timer}>
      <App />
    </TimerProvider>,
  );
}
