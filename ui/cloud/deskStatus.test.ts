import { describe, expect, it, vi } from 'vitest';
import { FakeClock } from '../base/testing/fakeClock';
import { DESK_LATE_TEXT, DeskStatusStore } from './deskStatus';
import { followedDeskWriter } from './rooms';
import type { DeskWrite } from './roomPresence';
import { WRITE_LATE_MS } from './writes';

const desk = { uid: 'u1', name: 'Ana', country: 'XX', level: 1, studying: false, since: null, lastSeen: 0 } as DeskWrite;
const settled = () => new Promise((ok) => setTimeout(ok, 0));
const refused = () => Object.assign(new Error('raw'), { name: 'FirebaseError', code: 'permission-denied' });

/** A desk writer whose writes the test answers one by one. */
function rig() {
  const clock = new FakeClock();
  const status = new DeskStatusStore();
  const answers: { ok(): void; fail(e: unknown): void }[] = [];
  const write = followedDeskWriter(
    () => new Promise<void>((ok, fail) => answers.push({ ok, fail })),
    status,
    clock,
  );
  return { clock, status, answers, write };
}

describe('the desk note of a room', () => {
  it('says the desk is not seen while the newest heartbeat waits offline, and goes once it lands', async () => {
    const { clock, status, answers, write } = rig();
    void write('r1', desk);
    clock.advance(WRITE_LATE_MS);
    expect(status.getSnapshot()).toEqual({ roomId: 'r1', failed: false, text: DESK_LATE_TEXT });
    void write('r1', desk);
    answers[1]!.ok();
    await settled();
    expect(status.getSnapshot()).toBeNull();
  });

  it('a refused heartbeat is an alert in plain words; an older answer arriving late changes nothing', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { status, answers, write } = rig();
    void write('r1', desk).catch(() => undefined);
    void write('r1', desk).catch(() => undefined);
    answers[1]!.fail(refused());
    await settled();
    expect(status.getSnapshot()).toMatchObject({ roomId: 'r1', failed: true });
    expect(status.getSnapshot()?.text).toMatch(/^Could not show your desk in the room: the cloud did not accept it\./);
    answers[0]!.ok();
    await settled();
    expect(status.getSnapshot()?.failed).toBe(true);
  });

  it("leaving clears the room's note, and clearing another room leaves it", () => {
    const status = new DeskStatusStore();
    status.report('r1', { failed: false, text: DESK_LATE_TEXT });
    status.report('r2', null);
    expect(status.getSnapshot()?.roomId).toBe('r1');
    status.report('r1', null);
    expect(status.getSnapshot()).toBeNull();
  });
});
