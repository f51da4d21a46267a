import { memo } from 'react';
import { PixelIcon } from '../../pixel/icons';
import type { EditorStore } from './editorStore';
import { TOOLS, toolTitle } from './tools';
import { useEditor } from './useEditor';

export const CLEAR_QUESTION = 'Clear the whole drawing?';

/** Tools, history, view switches and clearing. */
export const EditorToolbar = memo(function EditorToolbar({ store }: { store: EditorStore }) {
  const [tool, canUndo, canRedo, mirror, grid] = useEditor(store, (s) => [s.tool, s.canUndo, s.canRedo, s.mirror, s.grid]);
  const clear = () => {
    if (!store.hasPixels()) return;
    if (window.confirm(CLEAR_QUESTION)) store.clear();
  };
  return (
    <div className="mb-ed-bar">
      <div className="velmo-toggle-group" role="group" aria-label="Tools">
        {TOOLS.map((t) => (
          <button
            key={t.id}
            type="button"
            className="velmo-toggle"
            aria-pressed={tool === t.id}
            title={toolTitle(t)}
            onClick={() => store.setTool(t.id)}
          >
            <PixelIcon name={t.icon} size={16} />
            {t.label}
          </button>
        ))}
      </div>
      <div className="mb-ed-group" role="group" aria-label="History">
        <button type="button" className="velmo-button velmo-button-sm" title="Undo (Ctrl+Z)" disabled={!canUndo} onClick={store.undo}>
          <PixelIcon name="undo" size={16} />
          Undo
        </button>
        <button type="button" className="velmo-button velmo-button-sm" title="Redo (Ctrl+Y)" disabled={!canRedo} onClick={store.redo}>
          <PixelIcon name="redo" size={16} />
          Redo
        </button>
      </div>
      <div className="velmo-toggle-group" role="group" aria-label="View">
        <button type="button" className="velmo-toggle" aria-pressed={mirror} title="Draw symmetrically" onClick={store.toggleMirror}>
          <PixelIcon name="mirror" size={16} />
          Mirror
        </button>
        <button type="button" className="velmo-toggle" aria-pressed={grid} onClick={store.toggleGrid}>
          <PixelIcon name="expand" size={16} />
          Grid
        </button>
      </div>
      <button type="button" className="velmo-button velmo-button-sm velmo-button-error" onClick={clear}>
        <PixelIcon name="trash" size={16} />
        Clear
      </button>
    </div>
  );
});
