// Whole-picture snapshots for undo and redo, the oldest dropped past the depth.
export const UNDO_DEPTH = 60;

export class UndoHistory {
  private undoStack: Int8Array[] = [];
  private redoStack: Int8Array[] = [];

  constructor(private readonly depth = UNDO_DEPTH) {}

  get canUndo(): boolean {
    return this.undoStack.length > 0;
  }
  get canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  /** Remembers the picture as it is before a change; any redo is gone after it. */
  push(current: Int8Array): void {
    this.undoStack.push(current.slice());
    if (this.undoStack.length > this.depth) this.undoStack.shift();
    this.redoStack = [];
  }

  /** The picture to show after undoing, or null with nothing to undo. */
  undo(current: Int8Array): Int8Array | null {
    const previous = this.undoStack.pop();
    if (!previous) return null;
    this.redoStack.push(current.slice());
    return previous;
  }

  redo(current: Int8Array): Int8Array | null {
    const next = this.redoStack.pop();
    if (!next) return null;
    this.undoStack.push(current.slice());
    return next;
  }

  clear(): void {
    this.undoStack = [];
    this.redoStack = [];
  }
}
