// Mounts the statistics screen with a given number of sessions and reports how
// long the render took, up to the laid-out page.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import '../../ui/pixel/styles/app.css';
import { StatsView } from '../../ui/planning/stats/StatsPage';
import { profile, sessionsFor } from './sessions';

const stage = document.getElementById('stage')!;

function renderOnce(count: number): number {
  const sessions = sessionsFor(count);
  const root = createRoot(stage);
  const start = performance.now();
  flushSync(() => root.render(<StatsView profile={profile} sessions={sessions} loaded />));
  // reading a size makes the engine finish style and layout of what was drawn
  void stage.getBoundingClientRect().height;
  const took = performance.now() - start;
  root.unmount();
  return took;
}

Object.assign(window, { renderOnce });
