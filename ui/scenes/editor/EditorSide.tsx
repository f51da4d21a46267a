import { memo, useDeferredValue, useId, useMemo, useRef } from 'react';
import { PixelIcon } from '../../pixel/icons';
import { kitToast } from '../../pixel/kit';
import { CustomSceneView } from '../../pixel/scenes/CustomSceneView';
import { MAX_SCENE_NAME, SCENE_SIZES, type CustomScene } from '../../pixel/scenes/customScene';
import { drawingToPixels } from './drawing';
import type { EditorStore } from './editorStore';
import { loadImagePixels } from './imageFile';
import { useEditor } from './useEditor';

export const SHRINK_QUESTION = 'A smaller grid will squash your drawing. Continue?';
export const IMAGE_UNREADABLE = 'Could not read that image';
export const IMAGE_TOO_LARGE = 'That image is too large to convert';
export const IMAGE_CONVERTED = 'Image converted to pixels';
export const NOTHING_DRAWN = 'Draw something first';
export const LEAVE_QUESTION = 'Leave the editor? Your unsaved changes to this scene will be lost.';

interface SideProps {
  store: EditorStore;
  onSave: (scene: CustomScene) => void;
  onCancel: () => void;
}

/** Name, grid size, background, reveal, preview, image conversion, save and cancel. */
export const EditorSide = memo(function EditorSide({ store, onSave, onCancel }: SideProps) {
  const save = () => {
    const scene = store.toScene();
    if (scene) onSave(scene);
    else kitToast('error', NOTHING_DRAWN);
  };
  // Leaving drops the drawing: ask first, but only when there is something to lose.
  const cancel = () => {
    if (store.hasChanges() && !window.confirm(LEAVE_QUESTION)) return;
    onCancel();
  };
  return (
    <div className="mb-ed-side">
      <NameField store={store} />
      <GridSizeChoice store={store} />
      <BackgroundField store={store} />
      <RevealSwitch store={store} />
      <Preview store={store} />
      <ImageConversion store={store} />
      <div className="mb-ed-actions">
        <button type="button" className="velmo-button velmo-button-primary" onClick={save}>
          <PixelIcon name="check" size={16} />
          Save scene
        </button>
        <button type="button" className="velmo-button" onClick={cancel}>
          Cancel
        </button>
      </div>
    </div>
  );
});

function NameField({ store }: { store: EditorStore }) {
  const name = useEditor(store, (s) => s.name);
  const id = useId();
  return (
    <div className="velmo-field">
      <label className="velmo-label" htmlFor={id}>
        Scene name
      </label>
      <input
        id={id}
        className="velmo-input"
        type="text"
        maxLength={MAX_SCENE_NAME}
        placeholder="My cozy desk"
        autoComplete="off"
        value={name}
        onChange={(e) => store.setName(e.target.value)}
      />
    </div>
  );
}

function GridSizeChoice({ store }: { store: EditorStore }) {
  const size = useEditor(store, (s) => s.size);
  const labelId = useId();
  const choose = (next: number) => {
    if (store.shrinkLosesDetail(next) && !window.confirm(SHRINK_QUESTION)) return;
    store.setSize(next);
  };
  return (
    <div className="velmo-field">
      <span className="velmo-label" id={labelId}>
        Grid size
      </span>
      <div className="velmo-segmented" role="radiogroup" aria-labelledby={labelId}>
        {SCENE_SIZES.map((n) => (
          <label key={n} className={n === size ? 'is-active' : undefined}>
            <input type="radio" name="mb-ed-size" value={n} checked={n === size} onChange={() => choose(n)} />
            {`${n}×${n}`}
          </label>
        ))}
      </div>
    </div>
  );
}

function BackgroundField({ store }: { store: EditorStore }) {
  const bg = useEditor(store, (s) => s.bg);
  const id = useId();
  return (
    <div className="velmo-field">
      <label className="velmo-label" htmlFor={id}>
        Background
      </label>
      <div className="mb-ed-row">
        <input id={id} type="color" className="mb-ed-color" value={bg.toLowerCase()} onChange={(e) => store.setBg(e.target.value)} />
        <button type="button" className="velmo-button velmo-button-sm" onClick={store.resetBg}>
          Reset
        </button>
      </div>
    </div>
  );
}

function RevealSwitch({ store }: { store: EditorStore }) {
  const reveal = useEditor(store, (s) => s.reveal);
  return (
    <label className="mb-ed-row mb-ed-switch">
      <input type="checkbox" role="switch" className="velmo-switch" checked={reveal} onChange={(e) => store.setReveal(e.target.checked)} />
      Reveal the picture while I focus
    </label>
  );
}

function Preview({ store }: { store: EditorStore }) {
  const [drawing, name, bg, reveal, progress] = useEditor(store, (s) => [s.drawing, s.name, s.bg, s.reveal, s.previewProgress]);
  // The preview may trail a fast stroke by a frame; the canvas never does.
  const shown = useDeferredValue(drawing);
  const scene = useMemo<CustomScene>(
    () => ({
      id: 'preview',
      name: name.trim() || 'Preview',
      size: shown.size,
      pixels: drawingToPixels(shown),
      bg,
      reveal,
      createdAt: 0,
    }),
    [shown, name, bg, reveal],
  );
  const percent = Math.round(progress * 100);
  const sliderId = useId();
  return (
    <div className="velmo-field">
      <span className="velmo-label">Preview</span>
      <div className="mb-ed-preview">
        <CustomSceneView scene={scene} progress={progress} running={false} />
      </div>
      {reveal && (
        <>
          <label className="velmo-label" htmlFor={sliderId}>
            {`Preview progress: ${percent}%`}
          </label>
          <input
            id={sliderId}
            type="range"
            className="velmo-slider velmo-slider-primary"
            min={0}
            max={100}
            value={percent}
            onChange={(e) => store.setPreviewProgress(Number(e.target.value) / 100)}
          />
        </>
      )}
    </div>
  );
}

function ImageConversion({ store }: { store: EditorStore }) {
  const input = useRef<HTMLInputElement>(null);
  const convert = async (file: File) => {
    const result = await loadImagePixels(file, store.getSnapshot().size);
    if (result.ok) {
      store.applyImage(result.rgba);
      kitToast('success', IMAGE_CONVERTED);
    } else if (result.reason === 'too-large') {
      kitToast('error', IMAGE_TOO_LARGE);
    } else if (result.reason === 'unreadable') {
      kitToast('error', IMAGE_UNREADABLE);
    }
  };
  return (
    <div>
      <button type="button" className="velmo-button velmo-button-block" onClick={() => input.current?.click()}>
        <PixelIcon name="image" size={16} />
        Convert an image to pixels
      </button>
      <input
        ref={input}
        type="file"
        accept="image/*"
        hidden
        aria-label="Image to convert"
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = '';
          if (file) void convert(file);
        }}
      />
    </div>
  );
}
