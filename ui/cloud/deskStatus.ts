// Whether the others in a room can see the student's desk. The presence
// heartbeat's writes are followed (writes.ts); the room view says so when
// the newest one is late (offline) or refused, and the note goes once one
// reaches the cloud.
type Listener = () => void;

export interface DeskProblem {
  roomId: string;
  /** Refused (an alert) rather than waiting to be sent (a status line). */
  failed: boolean;
  text: string;
}

export const DESK_LATE_TEXT =
  "You are in the room, but the others can't see you yet: you seem to be offline. Your desk shows as soon as you are back online.";

export class DeskStatusStore {
  private problem: DeskProblem | null = null;
  private readonly listeners = new Set<Listener>();

  getSnapshot = (): DeskProblem | null => this.problem;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The newest state of the desk in `roomId`: a problem, or null once the cloud has it. */
  report(roomId: string, problem: Omit<DeskProblem, 'roomId'> | null): void {
    const next = problem ? { roomId, ...problem } : null;
    const same =
      next === this.problem ||
      (next !== null && this.problem !== null && next.roomId === this.problem.roomId && next.failed === this.problem.failed && next.text === this.problem.text);
    if (same) return;
    if (next === null && this.problem !== null && this.problem.roomId !== roomId) return;
    this.problem = next;
    for (const l of this.listeners) l();
  }
}

export const deskStatus = new DeskStatusStore();
