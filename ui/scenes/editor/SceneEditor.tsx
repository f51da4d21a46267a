import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { CustomScene } from '../../pixel/scenes/customScene';
import { createEditorStore, type EditorStore } from './editorStore';
import { EditorCanvas } from './EditorCanvas';
import { EditorPalette } from './EditorPalette';
import { EditorSide } from './EditorSide';
import { EditorToolbar } from './EditorToolbar';
import { toolForKey } from './tools';
import './editor.css';

export interface SceneEditorProps {
  /** The scene to edit, or null for a new one. */
  scene: CustomScene | null;
  onSave: (scene: CustomScene) => void;
  onCancel: () => void;
}

export const SHORTCUT_HINT = 'Shortcuts: B pencil · E eraser · G fill · I pick color · Ctrl+Z undo · Ctrl+Y redo';

const NON_TEXT_INPUTS = new Set(['button', 'checkbox', 'color', 'file', 'radio', 'range', 'reset', 'submit']);

/** Whether a key press was meant for a field the student types into. */
function fromTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLInputElement && !NON_TEXT_INPUTS.has(target.type);
}

export function handleEditorKey(store: EditorStore, e: KeyboardEvent<HTMLElement>): void {
  if (fromTextField(e.target)) return;
  const key = e.key.toLowerCase();
  if (e.ctrlKey || e.metaKey) {
    if (key === 'z' && !e.altKey) {
      e.preventDefault();
      if (e.shiftKey) store.redo();
      else store.undo();
    } else if (key === 'y' && !e.altKey) {
      e.preventDefault();
      store.redo();
    }
    return;
  }
  if (e.altKey) return;
  const tool = toolForKey(e.key);
  if (tool) {
    e.preventDefault();
    store.setTool(tool);
  }
}

/** The pixel editor: toolbar, canvas and palette beside the scene's settings. */
export function SceneEditor({ scene, onSave, onCancel }: SceneEditorProps) {
  const [store] = useState(() => createEditorStore(scene));
  const root = useRef<HTMLDivElement>(null);
  // The button that opened the editor is gone; the editor takes focus so its keys work at once.
  useEffect(() => root.current?.focus({ preventScroll: true }), []);
  return (
    <div ref={root} className="mb-editor" tabIndex={-1} onKeyDown={(e) => handleEditorKey(store, e)}>
      <div className="mb-ed-main">
        <EditorToolbar store={store} />
        <EditorCanvas store={store} />
        <EditorPalette store={store} />
        <p className="velmo-muted mb-ed-hint">{SHORTCUT_HINT}</p>
      </div>
      <EditorSide store={store} onSave={onSave} onCancel={onCancel} />
    </div>
  );
}
