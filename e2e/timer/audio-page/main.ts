// The chime and the ambient engine, for tests that render them through an
// offline audio context in the browser.
import { scheduleChime } from '../../../ui/timer/alerts/chime';
import { AmbientEngine } from '../../../ui/timer/ambient/engine';

(window as unknown as { mb: unknown }).mb = { scheduleChime, AmbientEngine };
document.title = 'audio ready';
