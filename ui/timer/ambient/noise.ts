// Noise made once per type and looped: white, brown (leaky integration of
// white) and pink (a sum of first-order filters that tilts the spectrum by
// about -3 dB per octave).

export type NoiseType = 'white' | 'brown' | 'pink';

export const NOISE_SECONDS = 4;

export function fillNoise(type: NoiseType, out: Float32Array, random: () => number = Math.random): Float32Array {
  if (type === 'white') {
    for (let i = 0; i < out.length; i++) out[i] = 2 * random() - 1;
  } else if (type === 'brown') {
    let b = 0;
    for (let i = 0; i < out.length; i++) {
      b = (b + 0.02 * (2 * random() - 1)) / 1.02;
      out[i] = 3.5 * b;
    }
  } else {
    let b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (let i = 0; i < out.length; i++) {
      const w = 2 * random() - 1;
      b0 = 0.99886 * b0 + w * 0.0555179;
      b1 = 0.99332 * b1 + w * 0.0750759;
      b2 = 0.969 * b2 + w * 0.153852;
      b3 = 0.8665 * b3 + w * 0.3104856;
      b4 = 0.55 * b4 + w * 0.5329522;
      b5 = -0.7616 * b5 - w * 0.016898;
      out[i] = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) * 0.11;
      b6 = w * 0.115926;
    }
  }
  return out;
}

/** A mono buffer of four seconds of the given noise at the context's rate. */
export function makeNoiseBuffer(ctx: BaseAudioContext, type: NoiseType, random?: () => number): AudioBuffer {
  const buffer = ctx.createBuffer(1, NOISE_SECONDS * ctx.sampleRate, ctx.sampleRate);
  fillNoise(type, buffer.getChannelData(0), random);
  return buffer;
}
