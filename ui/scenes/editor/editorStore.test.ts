import { describe, expect, it } from 'vitest';
import { blankPixels, type CustomScene } from '../../pixel/scenes/customScene';
import { drawingToPixels } from './drawing';
import { createEditorStore } from './editorStore';

const pixelsOf = (store: ReturnType<typeof createEditorStore>) => drawingToPixels(store.getSnapshot().drawing);

function dot(store: ReturnType<typeof createEditorStore>, x: number, y: number) {
  store.press(x, y);
  store.release();
}

const existing: CustomScene = {
  id: 'abc123xyz',
  name: 'Desk',
  size: 16,
  pixels: '1' + blankPixels(16).slice(1),
  bg: '#223344',
  reveal: true,
  createdAt: 42,
};

describe('a new scene', () => {
  it('starts with the defaults', () => {
    const s = createEditorStore(null).getSnapshot();
    expect(s).toMatchObject({ name: '', size: 32, bg: '#120e1f', reveal: false, tool: 'pencil', colour: 4, mirror: false, grid: true, previewProgress: 0.6 });
    expect(drawingToPixels(s.drawing)).toBe(blankPixels(32));
  });
});

describe('history', () => {
  it('keeps the latest 60 strokes undoable', () => {
    const store = createEditorStore(null);
    for (let i = 0; i < 61; i++) dot(store, i % 32, Math.floor(i / 32));
    let undone = 0;
    while (store.getSnapshot().canUndo) {
      store.undo();
      undone++;
    }
    expect(undone).toBe(60);
    // The first stroke can no longer be taken back.
    expect(pixelsOf(store)).toBe('4' + blankPixels(32).slice(1));
  });

  it('undoes and redoes in order, and a new stroke makes redo impossible', () => {
    const store = createEditorStore(null);
    dot(store, 0, 0);
    dot(store, 1, 0);
    store.undo();
    expect(pixelsOf(store).slice(0, 3)).toBe('4..');
    store.redo();
    expect(pixelsOf(store).slice(0, 3)).toBe('44.');
    store.undo();
    dot(store, 2, 0);
    expect(store.getSnapshot().canRedo).toBe(false);
    store.redo();
    expect(pixelsOf(store).slice(0, 3)).toBe('4.4');
  });

  it('takes a snapshot for a fill that changes nothing', () => {
    const store = createEditorStore(existing);
    store.setTool('fill');
    store.chooseColour(1);
    store.press(0, 0);
    expect(store.getSnapshot().canUndo).toBe(true);
    expect(pixelsOf(store)).toBe(existing.pixels);
  });

  it('starts over when the grid size changes', () => {
    const store = createEditorStore(existing);
    dot(store, 3, 3);
    store.setSize(48);
    expect(store.getSnapshot()).toMatchObject({ canUndo: false, canRedo: false, size: 48 });
    expect(pixelsOf(store).slice(0, 4)).toBe('111.');
  });
});

describe('tools', () => {
  it('draws a stroke as a continuous line and the eraser clears along it', () => {
    const store = createEditorStore(existing);
    store.press(0, 2);
    store.move(5, 2);
    store.move(5, 20); // off the grid: skipped
    store.move(5, 4);
    store.release();
    store.move(9, 9); // after release: nothing
    const rows = pixelsOf(store).match(/.{16}/g)!;
    expect(rows.slice(2, 5)).toEqual(['444444..........', '.....4..........', '.....4..........']);
    store.setTool('eraser');
    store.press(0, 2);
    store.move(15, 2);
    store.release();
    expect(pixelsOf(store).match(/.{16}/g)![2]).toBe('.'.repeat(16));
  });

  it('picks a colour and returns to the pencil, but keeps tool and colour on transparent', () => {
    const store = createEditorStore(existing);
    store.setTool('picker');
    store.chooseColour(9); // leaves the picker for the pencil
    store.setTool('picker');
    store.press(5, 5);
    expect(store.getSnapshot()).toMatchObject({ tool: 'picker', colour: 9, canUndo: false });
    store.press(0, 0);
    expect(store.getSnapshot()).toMatchObject({ tool: 'pencil', colour: 1, canUndo: false });
  });

  it('fills both halves with mirror on', () => {
    const store = createEditorStore({ ...existing, pixels: blankPixels(16).replace(/^(.{7})./, '$1' + '2').replace(/^(.{8})./, '$1' + '2') });
    // Columns 7 and 8 of the top row are a wall; filling below it reaches everything else.
    store.setTool('fill');
    store.toggleMirror();
    store.press(0, 0);
    const top = pixelsOf(store).slice(0, 16);
    expect(top).toBe('4444444224444444');
  });

  it('switches to the pencil when a colour is chosen with the eraser, not with fill', () => {
    const store = createEditorStore(null);
    store.setTool('eraser');
    store.chooseColour(2);
    expect(store.getSnapshot().tool).toBe('pencil');
    store.setTool('fill');
    store.chooseColour(3);
    expect(store.getSnapshot().tool).toBe('fill');
  });

  it('clears as one undoable step', () => {
    const store = createEditorStore(existing);
    store.clear();
    expect(store.hasPixels()).toBe(false);
    store.undo();
    expect(pixelsOf(store)).toBe(existing.pixels);
  });
});

describe('grid size', () => {
  it('asks only when shrinking a drawn picture', () => {
    const drawn = createEditorStore({ ...existing, size: 32, pixels: '5' + blankPixels(32).slice(1) });
    expect(drawn.shrinkLosesDetail(16)).toBe(true);
    expect(drawn.shrinkLosesDetail(48)).toBe(false);
    expect(createEditorStore(null).shrinkLosesDetail(16)).toBe(false);
  });
});

describe('saving', () => {
  it.each([
    ['a name of spaces', '   ', 'My scene'],
    ['surrounding spaces', '  Desk at night ', 'Desk at night'],
    ['an over-long name', 'x'.repeat(30), 'x'.repeat(24)],
  ])('%s', (_, typed, saved) => {
    const store = createEditorStore(null, () => 777);
    store.setName(typed);
    dot(store, 1, 1);
    expect(store.toScene()).toMatchObject({ name: saved, size: 32, bg: '#120e1f', reveal: false, createdAt: 777 });
  });

  it('refuses an empty drawing and keeps the id and creation time of an edited scene', () => {
    const store = createEditorStore(existing, () => 999);
    expect(store.toScene()).toMatchObject({ id: existing.id, createdAt: 42, pixels: existing.pixels, bg: '#223344', reveal: true });
    store.clear();
    expect(store.toScene()).toBeNull();
  });
});

describe('unsaved changes', () => {
  type Store = ReturnType<typeof createEditorStore>;
  it.each<[string, CustomScene | null, (s: Store) => void, boolean]>([
    ['a new scene left alone', null, () => undefined, false],
    ['only tools, colours and the view changed', existing, (s) => (s.setTool('fill'), s.chooseColour(2), s.toggleGrid(), s.toggleMirror()), false],
    ['a stroke undone again', existing, (s) => (dot(s, 3, 3), s.undo()), false],
    ['a fill that changed nothing', existing, (s) => (s.chooseColour(1), s.setTool('fill'), dot(s, 0, 0)), false],
    ['spaces around the same name', existing, (s) => s.setName(' Desk '), false],
    ['one stroke on a new scene', null, (s) => dot(s, 1, 1), true],
    ['a stroke on an edited scene', existing, (s) => dot(s, 5, 5), true],
    ['a cleared picture', existing, (s) => s.clear(), true],
    ['another name', existing, (s) => s.setName('Desk at night'), true],
    ['another background', existing, (s) => s.setBg('#000000'), true],
    ['reveal switched off', existing, (s) => s.setReveal(false), true],
    ['a larger grid', existing, (s) => s.setSize(32), true],
  ])('%s → %s', (_, scene, act, changed) => {
    const store = createEditorStore(scene);
    act(store);
    expect(store.hasChanges()).toBe(changed);
  });
});
