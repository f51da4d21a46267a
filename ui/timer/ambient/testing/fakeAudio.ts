// An in-memory stand-in for the parts of the Web Audio API the ambient engine
// uses, for tests in Node. It records the graph and every scheduled value;
// the sound itself is checked by rendering in a real browser.

export class FakeParam {
  value: number;
  /** Every setTargetAtTime call, in order. */
  readonly targets: { value: number; at: number; timeConstant: number }[] = [];
  readonly inputs: FakeNode[] = [];
  constructor(value: number) {
    this.value = value;
  }
  setTargetAtTime(value: number, at: number, timeConstant: number): this {
    this.targets.push({ value, at, timeConstant });
    return this;
  }
  setValueAtTime(value: number): this {
    this.value = value;
    return this;
  }
  exponentialRampToValueAtTime(): this {
    return this;
  }
  /** Where the latest approach is heading (the starting value when none). */
  get heading(): number {
    return this.targets.length > 0 ? this.targets[this.targets.length - 1]!.value : this.value;
  }
}

export class FakeNode {
  readonly outputs: (FakeNode | FakeParam)[] = [];
  disconnected = false;
  constructor(readonly kind: string, readonly ctx: FakeAudioContext) {
    ctx.nodes.push(this);
  }
  connect<T extends FakeNode | FakeParam>(target: T): T {
    this.outputs.push(target);
    if (target instanceof FakeParam) target.inputs.push(this);
    return target;
  }
  disconnect(): void {
    this.disconnected = true;
  }
}

export class FakeGain extends FakeNode {
  readonly gain = new FakeParam(1);
}

export class FakeFilter extends FakeNode {
  type = 'lowpass';
  readonly frequency = new FakeParam(350);
  readonly Q = new FakeParam(1);
}

export class FakeSource extends FakeNode {
  buffer: unknown = null;
  loop = false;
  started: number[] | null = null;
  stopped = false;
  readonly frequency = new FakeParam(440);
  type = 'sine';
  start(...args: number[]): void {
    this.started = args;
  }
  stop(): void {
    if (!this.started) throw new Error('not started');
    this.stopped = true;
  }
}

export class FakeAudioContext {
  state: 'suspended' | 'running' | 'closed' = 'running';
  currentTime = 0;
  sampleRate = 48000;
  resumeRequests = 0;
  /** A web view that keeps audio suspended until the user interacts. */
  holdSuspended = false;
  readonly nodes: FakeNode[] = [];
  readonly destination = new FakeNode('destination', this);
  buffersMade = 0;

  createGain = () => new FakeGain('gain', this);
  createBiquadFilter = () => new FakeFilter('filter', this);
  createBufferSource = () => new FakeSource('buffer-source', this);
  createOscillator = () => new FakeSource('oscillator', this);
  createBuffer = (_channels: number, length: number, sampleRate: number) => {
    this.buffersMade++;
    const data = new Float32Array(length);
    return { length, sampleRate, getChannelData: () => data };
  };
  resume = async () => {
    this.resumeRequests++;
    if (this.holdSuspended) throw new Error('not allowed to start');
    if (this.state === 'suspended') this.state = 'running';
  };

  /** Sources still playing, by kind. */
  playing(kind: 'buffer-source' | 'oscillator'): FakeSource[] {
    return this.nodes.filter((n): n is FakeSource => n instanceof FakeSource && n.kind === kind && !!n.started && !n.stopped);
  }
}
