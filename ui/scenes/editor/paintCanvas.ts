// Paints the editor's picture onto its canvas at the cell size of its grid.
import { ScenePalette } from '../../pixel/scenes/palette';
import type { Drawing } from './drawing';
import { CELL_SIZE } from './tools';

export interface CanvasLook {
  bg: string;
  grid: boolean;
  mirror: boolean;
  /** A keyboard cursor cell to outline, if any. */
  cursor: [number, number] | null;
}

export function paintCanvas(canvas: HTMLCanvasElement, d: Drawing, look: CanvasLook): void {
  const cell = CELL_SIZE[d.size] ?? 10;
  const edge = d.size * cell;
  if (canvas.width !== edge) canvas.width = edge;
  if (canvas.height !== edge) canvas.height = edge;
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.fillStyle = look.bg;
  ctx.fillRect(0, 0, edge, edge);
  for (let y = 0; y < d.size; y++) {
    for (let x = 0; x < d.size; x++) {
      const v = d.cells[y * d.size + x]!;
      if (v < 0) continue;
      ctx.fillStyle = ScenePalette[v]!;
      ctx.fillRect(x * cell, y * cell, cell, cell);
    }
  }
  if (look.grid) {
    ctx.strokeStyle = 'rgba(255,255,255,0.09)';
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (let i = 1; i < d.size; i++) {
      const at = i * cell + 0.5;
      ctx.moveTo(at, 0);
      ctx.lineTo(at, edge);
      ctx.moveTo(0, at);
      ctx.lineTo(edge, at);
    }
    ctx.stroke();
  }
  if (look.mirror) {
    ctx.save();
    ctx.strokeStyle = 'rgba(255,209,102,0.7)';
    ctx.setLineDash([6, 6]);
    ctx.beginPath();
    ctx.moveTo(edge / 2, 0);
    ctx.lineTo(edge / 2, edge);
    ctx.stroke();
    ctx.restore();
  }
  if (look.cursor) {
    ctx.save();
    ctx.strokeStyle = '#ffd166';
    ctx.lineWidth = 2;
    ctx.strokeRect(look.cursor[0] * cell + 1, look.cursor[1] * cell + 1, cell - 2, cell - 2);
    ctx.restore();
  }
}
