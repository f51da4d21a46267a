import { describe, expect, it } from 'vitest';
import { FakeClock, MemoryStorage } from '../../base/testing/fakeClock';
import { AMBIENT_CHANNELS, type AmbientChannelId } from './channels';
import { AmbientEngine, MUTED_KEY, REMOVE_AFTER_MS } from './engine';
import { fillNoise } from './noise';
import { AMBIENT_KEY } from './settings';
import { FakeAudioContext, FakeGain, type FakeParam, FakeSource } from './testing/fakeAudio';

class Events {
  readonly handlers = new Map<string, Set<() => void>>();
  addEventListener(type: string, fn: () => void) {
    if (!this.handlers.has(type)) this.handlers.set(type, new Set());
    this.handlers.get(type)!.add(fn);
  }
  removeEventListener(type: string, fn: () => void) {
    this.handlers.get(type)?.delete(fn);
  }
  fire(type: string) {
    for (const fn of [...(this.handlers.get(type) ?? [])]) fn();
  }
  count() {
    return [...this.handlers.values()].reduce((n, s) => n + s.size, 0);
  }
}

function setup(opts: { stored?: string; session?: MemoryStorage; audio?: boolean; state?: 'running' | 'suspended' } = {}) {
  const clock = new FakeClock();
  const storage = new MemoryStorage();
  if (opts.stored !== undefined) storage.setItem(AMBIENT_KEY, opts.stored);
  const session = opts.session ?? new MemoryStorage();
  const contexts: FakeAudioContext[] = [];
  const events = new Events();
  let seed = 1;
  const engine = new AmbientEngine({
    createContext: () => {
      if (opts.audio === false) return null;
      const ctx = new FakeAudioContext();
      ctx.state = opts.state ?? 'running';
      ctx.holdSuspended = ctx.state === 'suspended';
      contexts.push(ctx);
      return ctx as unknown as AudioContext;
    },
    storage,
    session,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    random: () => (seed = (seed * 16807) % 2147483647) / 2147483647,
    events,
  });
  const ctx = () => contexts[contexts.length - 1]!;
  const voice = (id: AmbientChannelId) => engine.voiceOutput(id) as unknown as FakeGain | null;
  const master = () => ctx().destination.ctx.nodes.find((n) => n instanceof FakeGain && n.outputs.includes(ctx().destination)) as FakeGain;
  return { engine, clock, storage, session, contexts, ctx, voice, master, events };
}

const heading = (p: FakeParam | undefined) => p?.heading;

describe('the mix', () => {
  it('rain at 50 with master 80 is heard at 0.2: voice 0.25 through master 0.8', () => {
    const s = setup();
    s.engine.setOnlyRunning(false);
    s.engine.setLevel('rain', 50);
    s.engine.setMaster(80);
    expect(heading(s.voice('rain')?.gain)).toBeCloseTo(0.25);
    expect(heading(s.master().gain)).toBeCloseTo(0.8);
    expect(s.master().gain.targets.at(-1)?.timeConstant).toBe(0.05);
    expect(s.voice('rain')!.gain.targets.at(-1)?.timeConstant).toBe(0.2);
  });

  it('each channel gets its weight and its own recipe', () => {
    const s = setup();
    s.engine.setOnlyRunning(false);
    for (const c of AMBIENT_CHANNELS) s.engine.setLevel(c.id, 100);
    for (const c of AMBIENT_CHANNELS) expect(heading(s.voice(c.id)?.gain)).toBeCloseTo(c.gain);
    const ctx = s.ctx();
    // rain, wind, brown, white and the crackle bed loop; the wind's sweep is one oscillator.
    expect(ctx.playing('buffer-source').filter((src) => src.loop)).toHaveLength(5);
    const lfo = ctx.playing('oscillator');
    expect(lfo).toHaveLength(1);
    expect(lfo[0]!.frequency.value).toBe(0.12);
    const depth = lfo[0]!.outputs[0] as FakeGain;
    expect(depth.gain.value).toBe(320);
    // Three noise buffers of four seconds, made once and shared.
    expect(ctx.buffersMade).toBe(3);
  });

  it('a closed gate holds voices at 0 while they keep running; opening fades them in', () => {
    const s = setup();
    s.engine.gate(false);
    s.engine.setLevel('rain', 40);
    const rain = s.voice('rain')!;
    expect(rain.gain.value).toBe(0);
    expect(heading(rain.gain)).toBe(0);
    s.engine.gate(true);
    expect(s.voice('rain')).toBe(rain);
    expect(rain.gain.targets.at(-1)).toMatchObject({ value: 0.2, timeConstant: 0.2 });
    s.engine.gate(false);
    expect(heading(rain.gain)).toBe(0);
    s.engine.setOnlyRunning(false);
    expect(heading(rain.gain)).toBeCloseTo(0.2);
  });

  it('master 0 silences everything but keeps the voices', () => {
    const s = setup();
    s.engine.setLevel('wind', 30);
    const wind = s.voice('wind');
    s.engine.setMaster(0);
    expect(heading(s.master().gain)).toBe(0);
    expect(s.voice('wind')).toBe(wind);
    s.clock.advance(5000);
    expect(s.voice('wind')).toBe(wind);
  });
});

describe('removing a voice', () => {
  it('fades out and is removed 700 ms after its level reaches 0', () => {
    const s = setup();
    s.engine.setLevel('brown', 60);
    const brown = s.voice('brown')!;
    const [src] = s.ctx().playing('buffer-source');
    s.engine.setLevel('brown', 0);
    expect(brown.gain.targets.at(-1)).toMatchObject({ value: 0, timeConstant: 0.1 });
    s.clock.advance(REMOVE_AFTER_MS - 1);
    expect(s.voice('brown')).toBe(brown);
    s.clock.advance(1);
    expect(s.voice('brown')).toBeNull();
    expect(src!.stopped).toBe(true);
    expect(brown.disconnected).toBe(true);
  });

  it('back above 0 within 700 ms keeps the same voice; a later drop waits its own 700 ms', () => {
    const s = setup();
    s.engine.setLevel('rain', 60);
    const rain = s.voice('rain')!;
    s.engine.setLevel('rain', 0);
    s.clock.advance(300);
    s.engine.setLevel('rain', 50);
    expect(s.voice('rain')).toBe(rain);
    expect(heading(rain.gain)).toBeCloseTo(0.25);
    s.clock.advance(300);
    s.engine.setLevel('rain', 0);
    s.clock.advance(REMOVE_AFTER_MS - 1); // the first drop's time has long passed
    expect(s.voice('rain')).toBe(rain);
    s.clock.advance(1);
    expect(s.voice('rain')).toBeNull();
    expect(s.clock.pendingTimers).toBe(0);
  });

  it('the crackle pops on a wall-clock timer while it exists, never while audio is held', () => {
    const s = setup();
    s.engine.setLevel('crackle', 80);
    const pops = () => s.ctx().nodes.filter((n) => n instanceof FakeSource && n.started?.length === 3);
    s.clock.advance(10_000);
    const made = pops().length;
    // 40 to 420 ms apart: between about 24 and 250 pops in ten seconds.
    expect(made).toBeGreaterThan(24);
    expect(made).toBeLessThan(251);
    for (const p of pops() as FakeSource[]) {
      expect(p.started![1]).toBeGreaterThanOrEqual(0);
      expect(p.started![1]).toBeLessThan(3);
      expect(p.started![2]).toBe(0.1);
    }
    s.ctx().state = 'suspended';
    s.clock.advance(5000);
    expect(pops().length).toBe(made);
    s.engine.setLevel('crackle', 0);
    s.clock.advance(REMOVE_AFTER_MS);
    expect(s.clock.pendingTimers).toBe(0);
  });
});

describe('mute', () => {
  it('M with rain 40 and wind 20 mutes both, and M again brings them back', () => {
    const s = setup();
    s.engine.setLevel('rain', 40);
    s.engine.setLevel('wind', 20);
    s.engine.toggleMute();
    expect(s.engine.get().levels).toEqual({ rain: 0, wind: 0, brown: 0, white: 0, crackle: 0 });
    expect(JSON.parse(s.session.getItem(MUTED_KEY)!)).toMatchObject({ rain: 40, wind: 20 });
    s.engine.toggleMute();
    expect(s.engine.get().levels).toEqual({ rain: 40, wind: 20, brown: 0, white: 0, crackle: 0 });
    expect(JSON.parse(s.storage.getItem(AMBIENT_KEY)!).levels.rain).toBe(40);
  });

  it.each([
    ['a new page session', null],
    ['an unreadable saved mix', '{"rain":'],
    ['a saved mix that is not levels', '[40,20]'],
  ])('with nothing playing and %s, M does nothing', (_name, saved) => {
    const session = new MemoryStorage();
    if (saved !== null) session.setItem(MUTED_KEY, saved);
    const s = setup({ session });
    let told = 0;
    s.engine.subscribe(() => told++);
    s.engine.toggleMute();
    expect(told).toBe(0);
    expect(s.engine.get().levels.rain).toBe(0);
  });

  it('a saved mix with garbage entries restores only readable levels', () => {
    const session = new MemoryStorage();
    session.setItem(MUTED_KEY, '{"rain":"loud","wind":250,"white":-3,"brown":33.4}');
    const s = setup({ session });
    s.engine.toggleMute();
    expect(s.engine.get().levels).toEqual({ rain: 0, wind: 100, brown: 33, white: 0, crackle: 0 });
  });
});

describe('settings', () => {
  it.each([
    ['missing', undefined, { rain: 0, wind: 0, brown: 0, white: 0, crackle: 0 }, 80, true],
    ['garbage', 'not json', { rain: 0, wind: 0, brown: 0, white: 0, crackle: 0 }, 80, true],
    ['a missing channel is 0', '{"levels":{"rain":30},"master":55,"onlyWhileRunning":false}', { rain: 30, wind: 0, brown: 0, white: 0, crackle: 0 }, 55, false],
    ['wrong kinds', '{"levels":{"rain":"30","wind":null},"master":"x","onlyWhileRunning":"no"}', { rain: 0, wind: 0, brown: 0, white: 0, crackle: 0 }, 80, true],
  ])('stored %s', (_name, stored, levels, master, only) => {
    const s = setup({ stored });
    expect(s.engine.get()).toEqual({ levels, master, onlyWhileRunning: only });
  });

  it('changes are clamped, stored, and make a new settings object that listeners are told of', () => {
    const s = setup();
    const first = s.engine.get();
    expect(s.engine.get()).toBe(first);
    let told = 0;
    s.engine.subscribe(() => told++);
    s.engine.setLevel('white', 140);
    s.engine.setMaster(-5);
    s.engine.setLevel('nope' as AmbientChannelId, 50);
    expect(told).toBe(2);
    expect(s.engine.get()).not.toBe(first);
    expect(JSON.parse(s.storage.getItem(AMBIENT_KEY)!)).toEqual({
      levels: { rain: 0, wind: 0, brown: 0, white: 100, crackle: 0 },
      master: 0,
      onlyWhileRunning: true,
    });
    s.engine.stopAll();
    expect(s.engine.get().levels.white).toBe(0);
  });

  it('without audio synthesis the mixer still changes and stores settings', () => {
    const s = setup({ audio: false });
    s.engine.gate(true);
    s.engine.setLevel('rain', 70);
    expect(s.engine.get().levels.rain).toBe(70);
    expect(s.engine.voiceOutput('rain')).toBeNull();
  });
});

describe('a suspended start', () => {
  it('stored levels play at once when the timer store closes the gate; the first press resumes audio', () => {
    const s = setup({ stored: '{"levels":{"rain":50},"onlyWhileRunning":false}', state: 'suspended' });
    s.engine.gate(false);
    expect(s.voice('rain')).not.toBeNull();
    expect(heading(s.voice('rain')?.gain)).toBeCloseTo(0.25);
    expect(s.events.count()).toBe(2);
    expect(s.ctx().state).toBe('suspended');
    s.ctx().holdSuspended = false; // the press is the gesture the web view waited for
    s.events.fire('keydown');
    expect(s.ctx().state).toBe('running');
    expect(s.events.count()).toBe(0);
    s.engine.gate(true);
    expect(s.events.count()).toBe(0); // once per run
  });

  it('a gate change with nothing playing builds nothing and listens for nothing', () => {
    const s = setup();
    s.engine.gate(true);
    expect(s.contexts).toHaveLength(0);
    expect(s.events.count()).toBe(0);
  });

  it('a closed context is replaced and the voices rebuilt on it', () => {
    const s = setup();
    s.engine.setLevel('rain', 50);
    const old = s.voice('rain');
    s.ctx().state = 'closed';
    s.engine.setLevel('wind', 10);
    expect(s.contexts).toHaveLength(2);
    expect(s.voice('rain')).not.toBe(old);
    expect(s.voice('rain')?.ctx).toBe(s.ctx());
  });
});

describe('noise', () => {
  /** Correlation of neighbouring samples: about 0 for white, near 1 for brown, between for pink. */
  function lagOne(type: 'white' | 'brown' | 'pink'): { lag: number; peak: number } {
    let seed = 7;
    const data = fillNoise(type, new Float32Array(48000 * 4), () => (seed = (seed * 16807) % 2147483647) / 2147483647);
    let num = 0;
    let den = 0;
    let peak = 0;
    for (let i = 0; i < data.length; i++) {
      den += data[i]! * data[i]!;
      if (i > 0) num += data[i]! * data[i - 1]!;
      peak = Math.max(peak, Math.abs(data[i]!));
    }
    return { lag: num / den, peak };
  }

  it('white is flat, brown strongly low-passed, pink between; all stay in range', () => {
    const white = lagOne('white');
    const brown = lagOne('brown');
    const pink = lagOne('pink');
    expect(Math.abs(white.lag)).toBeLessThan(0.02);
    expect(brown.lag).toBeGreaterThan(0.97);
    expect(pink.lag).toBeGreaterThan(0.3);
    expect(pink.lag).toBeLessThan(0.97);
    for (const n of [white, brown, pink]) expect(n.peak).toBeLessThanOrEqual(1.2);
  });
});
