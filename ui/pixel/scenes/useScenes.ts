import { useSyncExternalStore } from 'react';
import { listScenes, loadCustomScenes, subscribeCustomScenes } from './sceneStore';

/** The stored custom scenes, redrawing the caller when they change. */
export function useCustomScenes() {
  return useSyncExternalStore(subscribeCustomScenes, loadCustomScenes, loadCustomScenes);
}

/** The scene list for pickers: built-in scenes then the custom ones. */
export function useSceneList() {
  return useSyncExternalStore(subscribeCustomScenes, listScenes, listScenes);
}
