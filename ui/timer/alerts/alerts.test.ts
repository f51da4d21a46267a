import { describe, expect, it } from 'vitest';
import { NoticeStore } from '../../base/notices';
import { FakeClock, MemoryStorage } from '../../base/testing/fakeClock';
import { TimerStore } from '../timerStore';
import { FakeAudioContext } from '../ambient/testing/fakeAudio';
import { createChimePlayer } from './chime';
import { createDesktopNotifications, type DesktopEnv, type HostNotifications, type NotificationFacility } from './desktop';
import { createAttention } from './notify';

interface World {
  env: DesktopEnv;
  hostShown: { title: string; body: string }[];
  webShown: string[];
  asked: string[];
}

interface HostSetup {
  granted: boolean | 'throws';
  answer?: string | 'throws';
}

interface WebSetup {
  permission: string;
  answer?: string | 'throws';
  showThrows?: boolean;
}

/** A host and a web view facility that record what reached them. */
function world(hostSetup: HostSetup | null, web: WebSetup | null): World {
  const w: World = { env: null as unknown as DesktopEnv, hostShown: [], webShown: [], asked: [] };
  const host: HostNotifications | null = hostSetup && {
    async isPermissionGranted() {
      if (hostSetup.granted === 'throws') throw new Error('no service');
      return hostSetup.granted;
    },
    async requestPermission() {
      w.asked.push('host');
      if (hostSetup.answer === 'throws') throw new Error('refused');
      return hostSetup.answer ?? 'default';
    },
    sendNotification(options) {
      w.hostShown.push(options);
    },
  };
  let facility: NotificationFacility | undefined;
  if (web) {
    const setup = web;
    const state = { permission: setup.permission };
    facility = class {
      static get permission() {
        return state.permission;
      }
      static async requestPermission() {
        w.asked.push('web');
        if (setup.answer === 'throws') throw new Error('blocked');
        state.permission = setup.answer ?? state.permission;
        return state.permission;
      }
      constructor(title: string, options: { body: string }) {
        if (setup.showThrows) throw new Error('cannot show');
        w.webShown.push(`${title}|${options.body}`);
      }
    } as unknown as NotificationFacility;
  }
  w.env = { host: () => host, facility: () => facility };
  return w;
}

describe('desktop notifications', () => {
  it.each([
    // [case, host, web, shown, where, asked]
    ['host allows', { granted: true }, { permission: 'granted' }, true, 'host', []],
    ['host asked and allows', { granted: false, answer: 'granted' }, null, true, 'host', ['host']],
    ['host refuses: no web view retry', { granted: false, answer: 'denied' }, { permission: 'granted' }, false, 'none', ['host']],
    ['host service fails: web view path', { granted: 'throws' }, { permission: 'granted' }, true, 'web', []],
    ['host request throws: web view path asks', { granted: false, answer: 'throws' }, { permission: 'default', answer: 'granted' }, true, 'web', ['host', 'web']],
    ['browser, never asked, allowed', null, { permission: 'default', answer: 'granted' }, true, 'web', ['web']],
    ['browser, refused earlier: not asked again', null, { permission: 'denied', answer: 'granted' }, false, 'none', []],
    ['browser, asking fails', null, { permission: 'default', answer: 'throws' }, false, 'none', ['web']],
    ['browser, showing throws', null, { permission: 'granted', showThrows: true }, false, 'none', []],
    ['no facility at all', null, null, false, 'none', []],
  ] as const)('%s', async (_name, hostSetup, web, shown, where, asked) => {
    const w = world(hostSetup as HostSetup | null, web as WebSetup | null);
    const desktop = createDesktopNotifications(w.env);
    expect(await desktop.sendDesktopNotification('Focus complete', 'Nice work.')).toBe(shown);
    expect(w.hostShown).toEqual(where === 'host' ? [{ title: 'Focus complete', body: 'Nice work.' }] : []);
    expect(w.webShown).toEqual(where === 'web' ? ['Focus complete|Nice work.'] : []);
    expect(w.asked).toEqual(asked);
  });

  it.each([
    ['host granted', { granted: true }, { permission: 'denied' }, 'granted'],
    ['host not yet granted reads as never asked', { granted: false }, { permission: 'denied' }, 'default'],
    ['host unreachable: the web view answers', { granted: 'throws' }, { permission: 'denied' }, 'denied'],
    ['browser', null, { permission: 'granted' }, 'granted'],
    ['no facility', null, null, 'unsupported'],
  ] as const)('permission: %s', async (_name, hostSetup, web, expected) => {
    const desktop = createDesktopNotifications(world(hostSetup as HostSetup | null, web as WebSetup | null).env);
    expect(await desktop.notificationPermission()).toBe(expected);
  });

  it.each([
    ['host "prompt" becomes default', { granted: false, answer: 'prompt' }, null, 'default'],
    ['host "denied"', { granted: false, answer: 'denied' }, null, 'denied'],
    ['host already granted asks nothing', { granted: true, answer: 'denied' }, null, 'granted'],
    ['browser answer', null, { permission: 'default', answer: 'denied' }, 'denied'],
    ['browser asking fails: current permission', null, { permission: 'default', answer: 'throws' }, 'default'],
    ['no facility', null, null, 'unsupported'],
  ] as const)('request: %s', async (_name, hostSetup, web, expected) => {
    const desktop = createDesktopNotifications(world(hostSetup as HostSetup | null, web as WebSetup | null).env);
    expect(await desktop.requestNotificationPermission()).toBe(expected);
  });
});

describe('notify', () => {
  function attention(deliver: boolean | 'throws', kitShows: boolean) {
    const toasts: string[] = [];
    const sent: string[] = [];
    const desktop = {
      notificationPermission: async () => 'granted' as const,
      requestNotificationPermission: async () => 'granted' as const,
      sendDesktopNotification: async (title: string) => {
        sent.push(title);
        if (deliver === 'throws') throw new Error('service crashed');
        return deliver;
      },
    };
    const a = createAttention(desktop, (_kind, text) => {
      if (kitShows) toasts.push(text);
      return kitShows;
    });
    return { ...a, toasts, sent };
  }

  it.each([
    // [case, delivered, kit shows, enabled, result, toast, fallback]
    ['desktop shown', true, true, true, true, [], []],
    ['refused: kit toast', false, true, true, false, ['Break over: Back to focus.'], []],
    ['service throws: kit toast', 'throws', true, true, false, ['Break over: Back to focus.'], []],
    ['no kit: the fallback gets the text', false, false, true, false, [], ['Break over: Back to focus.']],
    ['disabled: not even tried', true, false, false, false, [], ['Break over: Back to focus.']],
  ] as const)('%s', async (_name, deliver, kitShows, enabled, result, toasts, fallbacks) => {
    const a = attention(deliver, kitShows);
    const got: string[] = [];
    expect(await a.notify('Break over', 'Back to focus.', enabled, (t) => got.push(t))).toBe(result);
    expect(a.sent).toEqual(enabled ? ['Break over'] : []);
    expect(a.toasts).toEqual(toasts);
    expect(got).toEqual(fallbacks);
  });

  it('without a fallback and without the kit nothing is thrown', async () => {
    const a = attention(false, false);
    await expect(a.notify('Mossbright', 'Level up')).resolves.toBe(false);
  });
});

describe('permission priming', () => {
  function counted(initial: 'default' | 'granted' | 'throws') {
    const calls = { query: 0, request: 0 };
    const desktop = {
      async notificationPermission() {
        calls.query++;
        if (initial === 'throws') throw new Error('bridge gone');
        return initial;
      },
      async requestNotificationPermission() {
        calls.request++;
        return 'granted' as const;
      },
      sendDesktopNotification: async () => false,
    };
    return { a: createAttention(desktop, () => true), calls };
  }

  it('asks once per run, however often the timer starts', async () => {
    const { a, calls } = counted('default');
    await a.primeNotificationPermission();
    await a.primeNotificationPermission();
    await a.primeNotificationPermission();
    expect(calls).toEqual({ query: 1, request: 1 });
  });

  it('does not ask when already answered, and a failing query is swallowed and not retried', async () => {
    const granted = counted('granted');
    await granted.a.primeNotificationPermission();
    expect(granted.calls).toEqual({ query: 1, request: 0 });
    const broken = counted('throws');
    await expect(broken.a.primeNotificationPermission()).resolves.toBeUndefined();
    await broken.a.primeNotificationPermission();
    expect(broken.calls).toEqual({ query: 1, request: 0 });
  });
});

describe('priming from the timer', () => {
  it('inside the host, the first start asks the host once; later starts in the run do not', async () => {
    const w = world({ granted: false, answer: 'granted' }, null);
    const { primeNotificationPermission } = createAttention(createDesktopNotifications(w.env), () => true);
    const clock = new FakeClock();
    const timer = new TimerStore({ clock, storage: new MemoryStorage() });
    timer.attach({ primeNotificationPermission });
    timer.start();
    await new Promise((ok) => setTimeout(ok, 0));
    timer.pause();
    timer.start();
    timer.stop();
    timer.start();
    await new Promise((ok) => setTimeout(ok, 0));
    expect(w.asked).toEqual(['host']);
    timer.dispose();
  });

  it('with notifications off, starting asks nothing', async () => {
    const w = world({ granted: false, answer: 'granted' }, null);
    const { primeNotificationPermission } = createAttention(createDesktopNotifications(w.env), () => true);
    const timer = new TimerStore({ clock: new FakeClock(), storage: new MemoryStorage() });
    timer.setCfg({ notifications: false });
    timer.attach({ primeNotificationPermission });
    timer.start();
    await new Promise((ok) => setTimeout(ok, 0));
    expect(w.asked).toEqual([]);
    timer.dispose();
  });
});

describe('a broken notification service', () => {
  it.each([
    ['missing', null],
    ['throwing', { granted: 'throws' as const }],
  ])('(%s) never stops the timer; the alert becomes an info notice', async (_name, hostSetup) => {
    const w = world(hostSetup, { permission: 'granted', showThrows: true });
    const { notify } = createAttention(createDesktopNotifications(w.env), () => false);
    const clock = new FakeClock();
    const timer = new TimerStore({ clock, storage: new MemoryStorage() });
    timer.setCfg({ focusMin: 1 });
    timer.setMode('pomodoro');
    const notices = new NoticeStore(clock);
    timer.attach({ notify: (title, body, enabled) => notify(title, body, enabled, (text) => notices.say('info', text)) });
    timer.start();
    clock.advance(60_000);
    // The break began at once, whatever the notification does.
    expect(timer.getSnapshot()).toMatchObject({ phase: 'break', running: true, cycles: 1 });
    await new Promise((ok) => setTimeout(ok, 0));
    expect(notices.getSnapshot().notice).toMatchObject({ kind: 'info', text: 'Focus complete: Nice work. Time for a break.' });
    timer.dispose();
  });
});

describe('the chime player', () => {
  it('keeps one context of its own, replaces a closed one, resumes a suspended one and never throws', () => {
    const made: FakeAudioContext[] = [];
    let failing = false;
    const play = createChimePlayer(() => {
      if (failing) throw new Error('no audio device');
      const ctx = new FakeAudioContext();
      made.push(ctx);
      return ctx as unknown as AudioContext;
    });
    play(100);
    play();
    expect(made).toHaveLength(1);
    const oscillators = made[0]!.nodes.filter((n) => n.kind === 'oscillator');
    expect(oscillators).toHaveLength(2);
    made[0]!.state = 'suspended';
    play(30);
    expect(made[0]!.resumeRequests).toBe(1);
    made[0]!.state = 'closed';
    play(30);
    expect(made).toHaveLength(2);
    made[1]!.state = 'closed';
    failing = true;
    expect(() => play(30)).not.toThrow();
  });
});
