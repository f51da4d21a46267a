// Focus mode: the scene, the clock and the controls alone, in full screen.
import { useEffect, useRef } from 'react';
import { PixelIcon } from '../pixel/icons';
import { PixelScene } from '../pixel/scenes';
import { useTimerStore } from '../timer/TimerContext';
import { useTimerSlice } from '../timer/useTimerSlice';
import { clockText } from '../base/time';

function leaveFullScreen(doc: Document): void {
  if (!doc.fullscreenElement) return;
  try {
    doc.exitFullscreen().catch(() => undefined);
  } catch {
    // an engine without the full-screen API: nothing to leave
  }
}

/**
 * Asks for full screen while mounted. Leaving full screen by any means, or
 * Escape pressed anywhere, calls `onExit`; unmounting leaves full screen.
 */
function useFullScreen(onExit: () => void): void {
  const exit = useRef(onExit);
  exit.current = onExit;
  useEffect(() => {
    const doc = document;
    try {
      doc.documentElement.requestFullscreen?.().catch(() => undefined);
    } catch {
      // refused: the overlay still covers the window
    }
    const onChange = () => {
      if (!doc.fullscreenElement) exit.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      exit.current();
    };
    doc.addEventListener('fullscreenchange', onChange);
    window.addEventListener('keydown', onKey);
    return () => {
      doc.removeEventListener('fullscreenchange', onChange);
      window.removeEventListener('keydown', onKey);
      leaveFullScreen(doc);
    };
  }, []);
}

function FocusScene() {
  const { scene, progress, running } = useTimerSlice((s) => ({ scene: s.scene, progress: s.progress, running: s.running }));
  return (
    <div className="mb-focus-scene">
      <PixelScene id={scene} progress={progress} running={running} />
    </div>
  );
}

function FocusClock() {
  const { display, brk, line } = useTimerSlice((s) => ({
    display: s.display,
    brk: s.phase === 'break',
    line: s.phase === 'break' ? 'Break time' : s.subject || (s.mode === 'stopwatch' ? 'Counting up' : 'Deep focus'),
  }));
  return (
    <>
      <div className={brk ? 'mb-clock brk' : 'mb-clock'} role="timer" aria-live="off">
        {clockText(display)}
      </div>
      <div className="mb-phase">{line}</div>
    </>
  );
}

function FocusControls() {
  const timer = useTimerStore();
  const { running, started, idle, brk } = useTimerSlice((s) => ({
    running: s.running,
    started: s.elapsed > 0,
    idle: !s.running && s.elapsed === 0,
    brk: s.phase === 'break',
  }));
  return (
    <div className="mb-controls">
      {running ? (
        <button type="button" className="velmo-button velmo-button-warning mb-btn-big" onClick={timer.pause}>
          Pause
        </button>
      ) : (
        <button type="button" className="velmo-button velmo-button-primary mb-btn-big" onClick={timer.start}>
          {started ? 'Resume' : 'Start'}
        </button>
      )}
      {!idle && (
        <button type="button" className="velmo-button velmo-button-error mb-btn-big" onClick={timer.stop}>
          {brk ? 'End' : 'Finish'}
        </button>
      )}
    </div>
  );
}

export function FocusOverlay() {
  const timer = useTimerStore();
  const layer = useRef<HTMLDivElement>(null);
  useFullScreen(() => timer.setFocusMode(false));

  // Focus moves into the dialog (not onto a button, so Space and F keep working) and back afterwards.
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    layer.current?.focus();
    return () => before?.focus?.();
  }, []);

  return (
    <div className="mb-focus" role="dialog" aria-modal="true" aria-label="Focus mode" tabIndex={-1} ref={layer}>
      <button type="button" className="velmo-button mb-focus-x" onClick={() => timer.setFocusMode(false)}>
        <PixelIcon name="close" size={16} />
        Exit (Esc)
      </button>
      <FocusScene />
      <FocusClock />
      <FocusControls />
    </div>
  );
}
