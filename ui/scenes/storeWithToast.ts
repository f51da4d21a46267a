// Storing a scene from the scenes screen, with the refusals told as toasts.
import { kitToast } from '../pixel/kit';
import { MAX_CUSTOM_SCENES, type CustomScene } from '../pixel/scenes/customScene';
import { storeCustomScene } from '../pixel/scenes/sceneStore';

export const LIST_FULL = `You can keep up to ${MAX_CUSTOM_SCENES} scenes`;
export const STORAGE_FULL = 'No room left in local storage, so nothing was saved';

/** Stores a scene and reports a refusal; true when it is stored. */
export function storeWithToast(scene: CustomScene, success?: string): boolean {
  const outcome = storeCustomScene(scene);
  if (outcome === 'full') kitToast('error', LIST_FULL);
  else if (outcome === 'storage-failed') kitToast('error', STORAGE_FULL);
  else if (success) kitToast('success', success);
  return outcome === 'saved';
}
