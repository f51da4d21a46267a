// The chime and the ambient mix rendered by Chromium's own audio engine
// through an offline audio context, and measured from the samples.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import { buildTestPage, serveSdkPage, type SdkPages } from '../support/sdk-page';

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, '../../ui/timer');
let pages: SdkPages;
let browser: LaunchedBrowser;
let page: Page;

beforeAll(async () => {
  const dir = await buildTestPage(join(here, 'audio-page'), [join(ui, 'alerts'), join(ui, 'ambient')]);
  pages = await serveSdkPage(dir);
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(`${pages.server.url}/index.html`);
  await page.waitForFunction(() => 'mb' in window);
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
});

interface ChimeRender {
  peak: number;
  /** Times of rising zero crossings, in seconds. */
  rising: number[];
  lastSound: number;
}

function renderChime(volume: number): Promise<ChimeRender> {
  return page.evaluate(async (v) => {
    const rate = 48000;
    const ctx = new OfflineAudioContext(1, rate * 0.5, rate);
    (window as any).mb.scheduleChime(ctx, v, 0);
    const data = (await ctx.startRendering()).getChannelData(0);
    let peak = 0;
    let lastSound = 0;
    const rising: number[] = [];
    for (let i = 0; i < data.length; i++) {
      const x = data[i]!;
      if (Math.abs(x) > peak) peak = Math.abs(x);
      if (x !== 0) lastSound = i / rate;
      if (i > 0 && data[i - 1]! < 0 && x >= 0) rising.push(i / rate);
    }
    return { peak, rising, lastSound };
  }, volume);
}

describe('the chime', () => {
  it.each([
    [100, 0.152],
    [60, 0.092],
    [0, 0.002],
    [250, 0.152],
  ])('at volume %i peaks at %f', async (volume, peak) => {
    const r = await renderChime(volume);
    expect(r.peak).toBeGreaterThan(peak * 0.97);
    expect(r.peak).toBeLessThan(peak * 1.03);
    // The oscillator stops at 0.45 s.
    expect(r.lastSound).toBeLessThanOrEqual(0.451);
    expect(r.lastSound).toBeGreaterThan(0.4);
  });

  it('plays 660 Hz, then 880 Hz from 0.15 s', async () => {
    const { rising } = await renderChime(100);
    const periods = rising.slice(1).map((t, i) => ({ at: rising[i]!, length: t - rising[i]! }));
    const before = periods.filter((p) => p.at > 0.01 && p.at + p.length < 0.145);
    const after = periods.filter((p) => p.at > 0.155 && p.at < 0.44);
    const hz = (ps: typeof periods) => ps.length / ps.reduce((s, p) => s + p.length, 0);
    expect(hz(before)).toBeCloseTo(660, -1);
    expect(hz(after)).toBeCloseTo(880, -1);
    // The first short period begins within one 660 Hz period of 0.15 s.
    const firstShort = periods.find((p) => p.at > 0.1 && p.length < (1 / 660 + 1 / 880) / 2)!;
    expect(Math.abs(firstShort.at - 0.15)).toBeLessThan(1 / 660);
  });
});

describe('the ambient mix', () => {
  it('rain at 50 with master 80 is heard at 0.2 once the gate opens, silent before', async () => {
    const r = await page.evaluate(async () => {
      const rate = 48000;
      const ctx = new OfflineAudioContext(1, rate * 2.5, rate);
      const engine = new (window as any).mb.AmbientEngine({
        createContext: () => ctx,
        storage: null,
        session: null,
        setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms),
        clearTimeout: (h: number) => clearTimeout(h),
        random: Math.random,
        events: null,
      });
      engine.gate(false); // the timer is idle
      engine.setLevel('rain', 50);
      engine.setMaster(80);
      const rain = engine.voiceOutput('rain') as GainNode;
      const seen: { closedVoice?: number; openVoice?: number; sameVoice?: number } = {};
      ctx.suspend(1).then(() => {
        seen.closedVoice = rain.gain.value;
        engine.gate(true); // the timer starts
        ctx.resume();
      });
      ctx.suspend(2).then(() => {
        seen.openVoice = rain.gain.value;
        seen.sameVoice = engine.voiceOutput('rain') === rain ? 1 : 0;
        ctx.resume();
      });
      const data = (await ctx.startRendering()).getChannelData(0);
      const rms = (from: number, to: number) => {
        let sum = 0;
        for (let i = from * rate; i < to * rate; i++) sum += data[i]! * data[i]!;
        return Math.sqrt(sum / ((to - from) * rate));
      };
      return { ...seen, silentRms: rms(0, 1), playingRms: rms(2, 2.5) };
    });
    expect(r.closedVoice).toBe(0);
    expect(r.silentRms).toBe(0);
    // One second after opening the voice is within 1 % of 0.5 × 0.5; times master 0.8 that is 0.2.
    expect(r.openVoice).toBeGreaterThan(0.25 * 0.99);
    expect(r.openVoice).toBeLessThanOrEqual(0.25);
    expect(r.sameVoice).toBe(1);
    expect(r.playingRms).toBeGreaterThan(0.005);
  });
});
