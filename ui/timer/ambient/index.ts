// The app's one ambient engine, made on first use with the web view's audio,
// storage and window.
import { browserStorage, type KeyValueStorage } from '../../base/storage';
import { AmbientEngine } from './engine';

export { AMBIENT_CHANNELS, type AmbientChannel, type AmbientChannelId } from './channels';
export { AmbientEngine, MUTED_KEY, REMOVE_AFTER_MS, type AmbientEnv } from './engine';
export { AMBIENT_KEY, type AmbientSettings, type AmbientLevels } from './settings';

function sessionStore(): KeyValueStorage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

function audioContext(): AudioContext | null {
  const w = globalThis as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
  const Ctor = w.AudioContext ?? w.webkitAudioContext;
  return Ctor ? new Ctor() : null;
}

let engine: AmbientEngine | null = null;

export function ambientEngine(): AmbientEngine {
  if (!engine) {
    engine = new AmbientEngine({
      createContext: audioContext,
      storage: browserStorage(),
      session: sessionStore(),
      setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
      clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
      random: Math.random,
      events: typeof window === 'undefined' ? null : window,
    });
  }
  return engine;
}

/** The M shortcut: mutes what plays, or brings the last muted mix back. */
export function toggleMute(): void {
  ambientEngine().toggleMute();
}

/** The timer's gate: the mix follows whether the timer runs. */
export function gate(running: boolean): void {
  ambientEngine().gate(running);
}
