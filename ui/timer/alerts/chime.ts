// The short two-tone chime at the end of a timer phase. It has an audio
// context of its own, apart from the ambient mix, so muting or suspending the
// mix never silences an alert.

export const CHIME_SWITCH_AT = 0.15;
export const CHIME_STOP_AT = 0.45;

/** Peak gain of the chime: still faintly audible at volume 0. */
export function chimePeak(volume: number): number {
  const v = Number.isFinite(volume) ? Math.min(100, Math.max(0, volume)) : 0;
  return 0.002 + (v / 100) * 0.15;
}

/** Schedules one chime on `ctx`, starting at `at` (its current time by default). */
export function scheduleChime(ctx: BaseAudioContext, volume: number, at: number = ctx.currentTime): void {
  const peak = chimePeak(volume);
  const osc = ctx.createOscillator();
  osc.type = 'square';
  osc.frequency.setValueAtTime(660, at);
  osc.frequency.setValueAtTime(880, at + CHIME_SWITCH_AT);
  const gain = ctx.createGain();
  gain.gain.setValueAtTime(0.0001, at);
  gain.gain.exponentialRampToValueAtTime(peak, at + 0.02);
  gain.gain.setValueAtTime(peak, at + 0.3);
  gain.gain.exponentialRampToValueAtTime(0.0001, at + 0.42);
  osc.connect(gain);
  gain.connect(ctx.destination);
  osc.start(at);
  osc.stop(at + CHIME_STOP_AT);
}

type ContextFactory = () => AudioContext | null;

function browserContext(): AudioContext | null {
  const w = globalThis as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
  const Ctor = w.AudioContext ?? w.webkitAudioContext;
  return Ctor ? new Ctor() : null;
}

/** A chime player with its own context, made at the first chime and kept until it is closed. */
export function createChimePlayer(makeContext: ContextFactory = browserContext): (volume?: number) => void {
  let ctx: AudioContext | null = null;
  return (volume = 60) => {
    try {
      if (!ctx || ctx.state === 'closed') ctx = makeContext();
      if (!ctx) return;
      if (ctx.state === 'suspended') ctx.resume().catch(() => undefined);
      scheduleChime(ctx, volume);
    } catch {
      // audio that cannot start leaves the chime silent
    }
  };
}
