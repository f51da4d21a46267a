// Everything the scene editor holds while one scene is open, as a plain store:
// the picture, tools, options and history, with the actions the screen calls.
import { DEFAULT_SCENE_BG, MAX_SCENE_NAME, newSceneId, type CustomScene } from '../../pixel/scenes/customScene';
import {
  blankDrawing,
  drawingFromPixels,
  drawingToPixels,
  drawLine,
  floodFill,
  hasAnyPixel,
  pixelAt,
  resampleDrawing,
  setPixel,
  TRANSPARENT,
  type Drawing,
} from './drawing';
import { rgbaIntoDrawing } from './imageConvert';
import { DEFAULT_COLOUR, DEFAULT_PREVIEW_PROGRESS, type ToolId } from './tools';
import { UndoHistory } from './undoHistory';

export const DEFAULT_SCENE_NAME = 'My scene';
export const NEW_SCENE_SIZE = 32;

export interface EditorState {
  name: string;
  size: number;
  bg: string;
  reveal: boolean;
  tool: ToolId;
  colour: number;
  mirror: boolean;
  grid: boolean;
  /** 0 to 1. */
  previewProgress: number;
  canUndo: boolean;
  canRedo: boolean;
  /** The picture; replaced by a new object on every change so readers can compare. */
  drawing: Drawing;
}

export type EditorStore = ReturnType<typeof createEditorStore>;

export function createEditorStore(scene: CustomScene | null, now: () => number = Date.now) {
  const history = new UndoHistory();
  const listeners = new Set<() => void>();
  let stroke: [number, number] | null = null;
  let state: EditorState = {
    name: scene?.name ?? '',
    size: scene?.size ?? NEW_SCENE_SIZE,
    bg: scene?.bg ?? DEFAULT_SCENE_BG,
    reveal: scene?.reveal ?? false,
    tool: 'pencil',
    colour: DEFAULT_COLOUR,
    mirror: false,
    grid: true,
    previewProgress: DEFAULT_PREVIEW_PROGRESS,
    canUndo: false,
    canRedo: false,
    drawing: scene ? drawingFromPixels(scene.pixels, scene.size) : blankDrawing(NEW_SCENE_SIZE),
  };

  const set = (patch: Partial<EditorState>) => {
    state = { ...state, ...patch, canUndo: history.canUndo, canRedo: history.canRedo };
    for (const l of [...listeners]) l();
  };
  /** Works on a copy of the picture and publishes it as the new one. */
  const change = (edit: (d: Drawing) => void) => {
    const d = { size: state.drawing.size, cells: state.drawing.cells.slice() };
    edit(d);
    set({ drawing: d });
  };
  const snapshot = () => history.push(state.drawing.cells);
  /** What a save would keep, as it was when the editor opened. */
  const opened = { name: state.name, size: state.size, bg: state.bg, reveal: state.reveal, pixels: drawingToPixels(state.drawing) };

  return {
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: () => state,

    setName: (name: string) => set({ name: name.slice(0, MAX_SCENE_NAME) }),
    setBg: (bg: string) => set({ bg }),
    resetBg: () => set({ bg: DEFAULT_SCENE_BG }),
    setReveal: (reveal: boolean) => set({ reveal }),
    setPreviewProgress: (p: number) => set({ previewProgress: Math.min(1, Math.max(0, p)) }),
    setTool: (tool: ToolId) => set({ tool }),
    toggleMirror: () => set({ mirror: !state.mirror }),
    toggleGrid: () => set({ grid: !state.grid }),
    /** Choosing a colour leaves the eraser and the picker for the pencil. */
    chooseColour(colour: number) {
      const tool = state.tool === 'eraser' || state.tool === 'picker' ? 'pencil' : state.tool;
      set({ colour, tool });
    },

    /** Pointer pressed on a grid cell; true when a stroke started that later moves continue. */
    press(x: number, y: number): boolean {
      const { tool, colour, mirror, drawing } = state;
      if (pixelAt(drawing, x, y) === undefined) return false;
      if (tool === 'picker') {
        const v = pixelAt(drawing, x, y)!;
        if (v !== TRANSPARENT) set({ colour: v, tool: 'pencil' });
        return false;
      }
      snapshot();
      if (tool === 'fill') {
        change((d) => {
          floodFill(d, x, y, colour);
          if (mirror) floodFill(d, d.size - 1 - x, y, colour);
        });
        return false;
      }
      stroke = [x, y];
      change((d) => setPixel(d, x, y, tool === 'eraser' ? TRANSPARENT : colour, mirror));
      return true;
    },
    /** Pointer moved over a cell during a stroke: the straight line from the last cell. */
    move(x: number, y: number) {
      if (!stroke || pixelAt(state.drawing, x, y) === undefined) return;
      const from = stroke;
      stroke = [x, y];
      if (from[0] === x && from[1] === y) return;
      const value = state.tool === 'eraser' ? TRANSPARENT : state.colour;
      change((d) => drawLine(d, from, [x, y], value, state.mirror));
    },
    release() {
      stroke = null;
    },

    undo() {
      const previous = history.undo(state.drawing.cells);
      if (previous) set({ drawing: { size: state.size, cells: previous } });
    },
    redo() {
      const next = history.redo(state.drawing.cells);
      if (next) set({ drawing: { size: state.size, cells: next } });
    },

    hasPixels: () => hasAnyPixel(state.drawing),
    /**
     * Whether saving would keep anything other than what was opened: the
     * picture (a stroke undone again is no change), its name, grid size,
     * background or reveal. Tools, colours and the view are not kept.
     */
    hasChanges: () =>
      state.name.trim() !== opened.name.trim() ||
      state.size !== opened.size ||
      state.bg !== opened.bg ||
      state.reveal !== opened.reveal ||
      drawingToPixels(state.drawing) !== opened.pixels,
    /** Empties the picture (undoable); the caller asks first. */
    clear() {
      snapshot();
      change((d) => d.cells.fill(TRANSPARENT));
    },
    /** Whether switching to this grid size would squash a drawn picture. */
    shrinkLosesDetail: (size: number) => size < state.size && hasAnyPixel(state.drawing),
    /** Resamples the picture to another grid size; the history starts over. */
    setSize(size: number) {
      if (size === state.size) return;
      stroke = null;
      history.clear();
      set({ size, drawing: resampleDrawing(state.drawing, size) });
    },
    /** Replaces the picture with converted image pixels (grid size squared RGBA). */
    applyImage(rgba: Uint8ClampedArray) {
      snapshot();
      change((d) => rgbaIntoDrawing(rgba, d));
    },

    /** The record to save, or null while nothing is drawn. */
    toScene(): CustomScene | null {
      if (!hasAnyPixel(state.drawing)) return null;
      return {
        id: scene?.id ?? newSceneId(),
        name: state.name.trim().slice(0, MAX_SCENE_NAME) || DEFAULT_SCENE_NAME,
        size: state.size,
        pixels: drawingToPixels(state.drawing),
        bg: state.bg,
        reveal: state.reveal,
        createdAt: scene?.createdAt ?? now(),
      };
    },
  };
}
