// The synthesis recipe of each channel. A voice ends in its own gain node
// (starting silent) and knows how to stop its sources.
import type { AmbientChannelId } from './channels';
import type { NoiseType } from './noise';

export interface Voice {
  /** The voice's gain node, connected to the master gain. */
  readonly output: GainNode;
  stop(): void;
}

export interface VoiceKit {
  ctx: BaseAudioContext;
  noise(type: NoiseType): AudioBuffer;
  random(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

function loop(kit: VoiceKit, type: NoiseType): AudioBufferSourceNode {
  const src = kit.ctx.createBufferSource();
  src.buffer = kit.noise(type);
  src.loop = true;
  return src;
}

function filter(ctx: BaseAudioContext, type: BiquadFilterType, frequency: number, q?: number): BiquadFilterNode {
  const f = ctx.createBiquadFilter();
  f.type = type;
  f.frequency.value = frequency;
  if (q !== undefined) f.Q.value = q;
  return f;
}

/** Connects the nodes one after another and returns the last. */
function chain(...nodes: AudioNode[]): AudioNode {
  for (let i = 0; i + 1 < nodes.length; i++) nodes[i]!.connect(nodes[i + 1]!);
  return nodes[nodes.length - 1]!;
}

function quietly(fn: () => void): void {
  try {
    fn();
  } catch {
    // a source that never started or already stopped
  }
}

const POP_LENGTH_S = 0.1;

/** One crackle pop into `out`, then the next one 40 to 420 ms later. */
function startPops(kit: VoiceKit, out: GainNode): () => void {
  const { ctx, random } = kit;
  let timer: unknown = null;
  const pop = () => {
    // While the context is held suspended nothing plays: queued pops would
    // all burst out at once when it resumes.
    if (ctx.state === 'running') {
      quietly(() => {
        const t = ctx.currentTime;
        const src = ctx.createBufferSource();
        src.buffer = kit.noise('white');
        const band = filter(ctx, 'bandpass', 1200 + 3000 * random(), 1.2);
        const env = ctx.createGain();
        env.gain.setValueAtTime(0.6 + 0.6 * random(), t);
        env.gain.exponentialRampToValueAtTime(0.001, t + 0.03 + 0.05 * random());
        chain(src, band, env, out);
        src.start(t, 3 * random(), POP_LENGTH_S);
      });
    }
    timer = kit.setTimeout(pop, 40 + 380 * random());
  };
  pop();
  return () => {
    if (timer !== null) kit.clearTimeout(timer);
    timer = null;
  };
}

export function buildVoice(kit: VoiceKit, id: AmbientChannelId, destination: AudioNode): Voice {
  const { ctx } = kit;
  const output = ctx.createGain();
  output.gain.value = 0;
  output.connect(destination);
  const sources: AudioScheduledSourceNode[] = [];
  let stopPops: (() => void) | null = null;

  switch (id) {
    case 'rain': {
      const src = loop(kit, 'pink');
      chain(src, filter(ctx, 'highpass', 700), filter(ctx, 'lowpass', 9000), output);
      sources.push(src);
      break;
    }
    case 'wind': {
      const src = loop(kit, 'brown');
      const low = filter(ctx, 'lowpass', 500, 2);
      chain(src, low, output);
      // A slow sine sweeps the cut-off between 180 and 820 Hz.
      const lfo = ctx.createOscillator();
      lfo.frequency.value = 0.12;
      const depth = ctx.createGain();
      depth.gain.value = 320;
      lfo.connect(depth);
      depth.connect(low.frequency);
      sources.push(src, lfo);
      break;
    }
    case 'brown': {
      const src = loop(kit, 'brown');
      chain(src, output);
      sources.push(src);
      break;
    }
    case 'white': {
      const src = loop(kit, 'white');
      chain(src, filter(ctx, 'lowpass', 9000), output);
      sources.push(src);
      break;
    }
    case 'crackle': {
      const src = loop(kit, 'brown');
      const bed = ctx.createGain();
      bed.gain.value = 0.5;
      chain(src, filter(ctx, 'lowpass', 280), bed, output);
      sources.push(src);
      stopPops = startPops(kit, output);
      break;
    }
  }
  for (const s of sources) s.start();

  return {
    output,
    stop() {
      stopPops?.();
      for (const s of sources) quietly(() => s.stop());
      quietly(() => output.disconnect());
    },
  };
}
