import { memo, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { cellAt } from './drawing';
import type { EditorStore } from './editorStore';
import { paintCanvas } from './paintCanvas';
import { CELL_SIZE } from './tools';
import { useEditor } from './useEditor';

const ARROWS: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

/**
 * The drawing surface. The pointer draws with capture, so a stroke goes on
 * outside the canvas; from the keyboard, arrows move a cursor cell and Space
 * or Enter uses the current tool there.
 */
export const EditorCanvas = memo(function EditorCanvas({ store }: { store: EditorStore }) {
  const [drawing, bg, grid, mirror] = useEditor(store, (s) => [s.drawing, s.bg, s.grid, s.mirror]);
  const canvas = useRef<HTMLCanvasElement>(null);
  const stroking = useRef(false);
  const [cursor, setCursor] = useState<[number, number] | null>(null);
  const size = drawing.size;

  useLayoutEffect(() => {
    if (canvas.current) paintCanvas(canvas.current, drawing, { bg, grid, mirror, cursor });
  }, [drawing, bg, grid, mirror, cursor]);

  const cellOf = (e: PointerEvent<HTMLCanvasElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    return cellAt(e.clientX - box.left, e.clientY - box.top, box.width, box.height, size);
  };

  const down = (e: PointerEvent<HTMLCanvasElement>) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    const cell = cellOf(e);
    if (!cell) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    setCursor(null);
    stroking.current = store.press(cell[0], cell[1]);
  };
  const move = (e: PointerEvent<HTMLCanvasElement>) => {
    if (!stroking.current) return;
    const cell = cellOf(e);
    if (cell) store.move(cell[0], cell[1]);
  };
  const end = () => {
    stroking.current = false;
    store.release();
  };

  const key = (e: KeyboardEvent<HTMLCanvasElement>) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const step = ARROWS[e.key];
    const at = cursor ?? [Math.floor(size / 2), Math.floor(size / 2)];
    if (step || e.key === ' ' || e.key === 'Enter') {
      // The canvas owns these keys: Space must paint, not reach the window's timer shortcut.
      e.preventDefault();
      e.stopPropagation();
    }
    if (step) {
      setCursor([Math.min(size - 1, Math.max(0, at[0] + step[0])), Math.min(size - 1, Math.max(0, at[1] + step[1]))]);
    } else if (e.key === ' ' || e.key === 'Enter') {
      setCursor(at);
      store.press(at[0], at[1]);
      store.release();
    }
  };

  const edge = size * (CELL_SIZE[size] ?? 10);
  return (
    <div className="mb-ed-canvaswrap">
      <canvas
        ref={canvas}
        className="mb-ed-canvas"
        data-size={size}
        style={{ maxWidth: edge }}
        tabIndex={0}
        role="application"
        aria-label="Drawing canvas. Arrow keys move the cursor, Space uses the tool."
        onPointerDown={down}
        onPointerMove={move}
        onPointerUp={end}
        onPointerCancel={end}
        onLostPointerCapture={end}
        onKeyDown={key}
        onBlur={() => setCursor(null)}
      />
    </div>
  );
});
