// The procedural ambient mix: one engine for the whole run, independent of
// the screens. Settings live in local storage; the last muted mix lives in
// session storage. Gains only ever move by smooth approaches, never jumps.
import type { KeyValueStorage } from '../../base/storage';
import { readStoredJson, writeStored } from '../../base/storage';
import { AMBIENT_CHANNELS, type AmbientChannelId } from './channels';
import { makeNoiseBuffer, type NoiseType } from './noise';
import {
  levelsFrom,
  loadAmbientSettings,
  percent,
  silentLevels,
  storeAmbientSettings,
  type AmbientSettings,
} from './settings';
import { buildVoice, type Voice, type VoiceKit } from './voices';

export const MUTED_KEY = 'mb.ambient.prev';
export const REMOVE_AFTER_MS = 700;
const MASTER_TC = 0.05;
const FADE_OUT_TC = 0.1;
const LEVEL_TC = 0.2;

interface EventSource {
  addEventListener(type: string, fn: () => void, options?: AddEventListenerOptions): void;
  removeEventListener(type: string, fn: () => void, options?: EventListenerOptions): void;
}

export interface AmbientEnv {
  /** A new audio context, or null where the web view has no audio synthesis. */
  createContext(): AudioContext | null;
  storage: KeyValueStorage | null;
  session: KeyValueStorage | null;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  random(): number;
  /** Where the first press after a suspended start is heard (the window). */
  events: EventSource | null;
}

interface LiveVoice {
  voice: Voice;
  removal: unknown;
}

export class AmbientEngine {
  private settings: AmbientSettings | null = null;
  private open = true;
  private readonly listeners = new Set<() => void>();
  private ctx: AudioContext | null = null;
  private master: GainNode | null = null;
  private readonly buffers = new Map<NoiseType, AudioBuffer>();
  private buffersRate = 0;
  private readonly voices = new Map<AmbientChannelId, LiveVoice>();
  private resumeHookInstalled = false;

  constructor(private readonly env: AmbientEnv) {}

  // ---- observing ---------------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** The current settings; the same object until the next change. */
  get = (): AmbientSettings => {
    if (!this.settings) this.settings = loadAmbientSettings(this.env.storage);
    return this.settings;
  };

  /** The gain node of a channel's playing voice, or null when it has none (for level meters and tests). */
  voiceOutput(id: AmbientChannelId): GainNode | null {
    return this.voices.get(id)?.voice.output ?? null;
  }

  // ---- operations --------------------------------------------------------

  setLevel = (id: AmbientChannelId, value: number): void => {
    if (!AMBIENT_CHANNELS.some((c) => c.id === id)) return;
    const s = this.get();
    this.change({ ...s, levels: { ...s.levels, [id]: percent(value) } });
  };

  setMaster = (value: number): void => {
    this.change({ ...this.get(), master: percent(value) });
  };

  setOnlyRunning = (flag: boolean): void => {
    this.change({ ...this.get(), onlyWhileRunning: flag === true });
  };

  stopAll = (): void => {
    this.change({ ...this.get(), levels: silentLevels() });
  };

  /** The timer tells whether it runs; the mix follows when it plays only while running. */
  gate = (open: boolean): void => {
    this.open = open;
    if (!this.anyPlaying()) return;
    this.installResumeHook();
    this.apply();
  };

  /** Mutes what plays, or brings back the mix of the last mute. */
  toggleMute = (): void => {
    if (this.anyPlaying()) {
      writeStored(MUTED_KEY, JSON.stringify(this.get().levels), this.env.session);
      this.stopAll();
      return;
    }
    const saved = readStoredJson(MUTED_KEY, this.env.session);
    if (!saved || typeof saved !== 'object' || Array.isArray(saved)) return;
    this.change({ ...this.get(), levels: levelsFrom(saved) });
  };

  // ---- internals ---------------------------------------------------------

  private anyPlaying(): boolean {
    const { levels } = this.get();
    return AMBIENT_CHANNELS.some((c) => levels[c.id] > 0);
  }

  private change(next: AmbientSettings): void {
    this.settings = next;
    storeAmbientSettings(next, this.env.storage);
    this.apply();
    for (const l of [...this.listeners]) l();
  }

  private installResumeHook(): void {
    const target = this.env.events;
    if (this.resumeHookInstalled || !target) return;
    this.resumeHookInstalled = true;
    const onFirstPress = () => {
      target.removeEventListener('pointerdown', onFirstPress, { capture: true });
      target.removeEventListener('keydown', onFirstPress, { capture: true });
      this.apply();
    };
    target.addEventListener('pointerdown', onFirstPress, { capture: true });
    target.addEventListener('keydown', onFirstPress, { capture: true });
  }

  private ensureContext(): AudioContext | null {
    if (this.ctx && this.ctx.state !== 'closed' && this.master) return this.ctx;
    for (const v of this.voices.values()) {
      if (v.removal !== null) this.env.clearTimeout(v.removal);
      v.voice.stop();
    }
    this.voices.clear();
    this.ctx = null;
    this.master = null;
    try {
      const ctx = this.env.createContext();
      if (!ctx) return null;
      const master = ctx.createGain();
      master.gain.value = 0;
      master.connect(ctx.destination);
      this.ctx = ctx;
      this.master = master;
    } catch {
      return null;
    }
    return this.ctx;
  }

  private noise = (type: NoiseType): AudioBuffer => {
    const ctx = this.ctx!;
    if (this.buffersRate !== ctx.sampleRate) {
      this.buffers.clear();
      this.buffersRate = ctx.sampleRate;
    }
    let buffer = this.buffers.get(type);
    if (!buffer) {
      buffer = makeNoiseBuffer(ctx, type, this.env.random);
      this.buffers.set(type, buffer);
    }
    return buffer;
  };

  private apply(): void {
    const s = this.get();
    const ctx = this.ensureContext();
    const master = this.master;
    if (!ctx || !master) return;
    try {
      const audible = !s.onlyWhileRunning || this.open;
      const now = ctx.currentTime;
      master.gain.setTargetAtTime(s.master / 100, now, MASTER_TC);
      const kit: VoiceKit = {
        ctx,
        noise: this.noise,
        random: this.env.random,
        setTimeout: this.env.setTimeout,
        clearTimeout: this.env.clearTimeout,
      };
      for (const channel of AMBIENT_CHANNELS) {
        const level = s.levels[channel.id];
        let live = this.voices.get(channel.id);
        if (level > 0 && !live) {
          live = { voice: buildVoice(kit, channel.id, master), removal: null };
          this.voices.set(channel.id, live);
        }
        if (!live) continue;
        if (level <= 0) {
          live.voice.output.gain.setTargetAtTime(0, now, FADE_OUT_TC);
          if (live.removal === null) live.removal = this.env.setTimeout(() => this.removeIfSilent(channel.id, live!), REMOVE_AFTER_MS);
        } else {
          // Raised again while fading: the same voice carries on.
          if (live.removal !== null) this.env.clearTimeout(live.removal);
          live.removal = null;
          live.voice.output.gain.setTargetAtTime(audible ? (level / 100) * channel.gain : 0, now, LEVEL_TC);
        }
      }
      if (ctx.state === 'suspended') ctx.resume().catch(() => undefined);
    } catch {
      // a graph that cannot be built leaves the mix silent; settings are kept
    }
  }

  private removeIfSilent(id: AmbientChannelId, live: LiveVoice): void {
    live.removal = null;
    if (this.voices.get(id) !== live || this.get().levels[id] > 0) return;
    live.voice.stop();
    this.voices.delete(id);
  }
}
