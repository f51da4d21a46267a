import { memo } from 'react';
import { ScenePalette } from '../../pixel/scenes/palette';
import type { EditorStore } from './editorStore';
import { useEditor } from './useEditor';

/** The 16 scene colours as one radio group; arrow keys move between them. */
export const EditorPalette = memo(function EditorPalette({ store }: { store: EditorStore }) {
  const colour = useEditor(store, (s) => s.colour);
  return (
    <div className="mb-ed-palette" role="radiogroup" aria-label="Colors">
      {ScenePalette.map((hex, i) => (
        <label key={hex} className={i === colour ? 'mb-swatch on' : 'mb-swatch'} style={{ background: hex }} title={`Color ${i + 1}`}>
          <input
            type="radio"
            name="mb-ed-colour"
            className="mb-ed-swatch-input"
            aria-label={`Color ${i + 1}`}
            checked={i === colour}
            onChange={() => store.chooseColour(i)}
            onClick={() => store.chooseColour(i)}
          />
        </label>
      ))}
    </div>
  );
});
