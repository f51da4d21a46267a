// @vitest-environment jsdom
// The UI clients against the page script the host really injects (read from
// the host's source), with a stand-in for the host's side of the channel.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import * as host from './index';

interface SentCall {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}
type Reply = { ok: boolean; value: unknown } | 'never';

const sent: SentCall[] = [];
let answer: (call: SentCall) => Reply = () => ({ ok: true, value: null });

function pageWorldScript(): string {
  // Tests run from the repository root (vitest.config.ts).
  const source = readFileSync(join(process.cwd(), 'host/src/bridge/page_scripts.cpp'), 'utf8');
  const start = source.indexOf('R"JS(');
  const end = source.indexOf(')JS"', start);
  if (start < 0 || end < 0) throw new Error('page script not found in the host source');
  return source.slice(start + 5, end).replace('__LABEL__', JSON.stringify('main'));
}

function reply(id: number, r: { ok: boolean; value: unknown }): void {
  document.dispatchEvent(
    new CustomEvent('mossbright:bridge-reply', { detail: JSON.stringify({ id, ...r }) }),
  );
}

describe('outside the host', () => {
  it('knows it is in a plain browser and calls nothing', async () => {
    expect(host.isInsideHost()).toBe(false);
    await expect(host.invoke('google_login', {})).rejects.toThrow('Not running inside the desktop host.');
    await expect(host.setAlwaysOnTop(true)).rejects.toThrow();
    expect(() => host.sendNotification({ title: 't', body: 'b' })).not.toThrow();
  });
});

describe('inside the host', () => {
  beforeAll(() => {
    document.addEventListener('mossbright:bridge-call', (event) => {
      const call = JSON.parse(String((event as CustomEvent).detail)) as SentCall;
      sent.push(call);
      const r = answer(call);
      if (r !== 'never') queueMicrotask(() => reply(call.id, r));
    });
    // The check is made at each use: the bridge appearing later is seen.
    expect(host.isInsideHost()).toBe(false);
    window.eval(pageWorldScript());
    expect(host.isInsideHost()).toBe(true);
  });

  afterEach(() => {
    sent.length = 0;
    answer = () => ({ ok: true, value: null });
  });

  it('invoke resolves with the result and rejects with the plain error text', async () => {
    answer = (c) =>
      c.cmd === 'google_login'
        ? { ok: false, value: 'Sign-in timed out.' }
        : { ok: true, value: { id_token: 'i', access_token: null } };
    await expect(host.invoke('other', { a: 1 })).resolves.toEqual({ id_token: 'i', access_token: null });
    const failure = await host.invoke('google_login', { clientId: 'c', clientSecret: 's' }).catch((e: unknown) => e);
    expect(failure).toBe('Sign-in timed out.');
    expect(sent.map((c) => [c.cmd, c.args])).toEqual([
      ['other', { a: 1 }],
      ['google_login', { clientId: 'c', clientSecret: 's' }],
    ]);
  });

  it('overlapping calls each settle on their own, whatever the answer order', async () => {
    answer = () => 'never';
    const first = host.invoke<string>('a');
    const second = host.invoke<string>('b');
    await Promise.resolve();
    const [a, b] = await (async () => {
      await new Promise((r) => setTimeout(r, 0));
      reply(sent[1]!.id, { ok: true, value: 'second' });
      reply(sent[0]!.id, { ok: true, value: 'first' });
      reply(sent[0]!.id, { ok: false, value: 'late duplicate' });
      return Promise.all([first, second]);
    })();
    expect([a, b]).toEqual(['first', 'second']);
  });

  it('asks the host for the permission only while the page permission is "default"', async () => {
    answer = () => ({ ok: true, value: true });
    expect(Notification.permission).toBe('default');
    await expect(host.isPermissionGranted()).resolves.toBe(true);
    expect(sent.map((c) => c.cmd)).toEqual(['notification.is_permission_granted']);

    sent.length = 0;
    window.dispatchEvent(new Event('load'));
    expect(Notification.permission).toBe('granted');
    await expect(host.isPermissionGranted()).resolves.toBe(true);
    expect(sent).toEqual([]);
  });

  it('requestPermission reads "prompt" as "default" and sets the page permission', async () => {
    answer = () => ({ ok: true, value: 'prompt-with-rationale' });
    await expect(host.requestPermission()).resolves.toBe('default');
    expect(Notification.permission).toBe('default');

    answer = () => ({ ok: true, value: 'denied' });
    await expect(host.requestPermission()).resolves.toBe('denied');
    sent.length = 0;
    await expect(host.isPermissionGranted()).resolves.toBe(false);
    expect(sent).toEqual([]);

    answer = () => ({ ok: true, value: 'granted' });
    await expect(host.requestPermission()).resolves.toBe('granted');
    expect(Notification.permission).toBe('granted');
  });

  it('sendNotification reaches the host as one show-notification call', async () => {
    host.sendNotification({ title: 'Focus complete', body: '25 minutes of Maths' });
    await new Promise((r) => setTimeout(r, 10));
    expect(sent.map((c) => [c.cmd, c.args])).toEqual([
      ['notification.notify', { options: { title: 'Focus complete', body: '25 minutes of Maths' } }],
    ]);
  });

  it('a failed notification is not reported to the caller', async () => {
    answer = () => ({ ok: false, value: 'no notification service' });
    expect(() => host.sendNotification({ title: 't', body: 'b' })).not.toThrow();
    await new Promise((r) => setTimeout(r, 10));
    expect(sent).toHaveLength(1);
  });

  it('setAlwaysOnTop names the window that shows the page', async () => {
    await host.setAlwaysOnTop(true);
    await host.setAlwaysOnTop(false);
    expect(sent.map((c) => [c.cmd, c.args])).toEqual([
      ['window.set_always_on_top', { label: 'main', value: true }],
      ['window.set_always_on_top', { label: 'main', value: false }],
    ]);
  });
});
