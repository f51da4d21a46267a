export { PixelScene, type PixelSceneProps } from './PixelScene';
export { CustomSceneView, revealRows, type CustomSceneViewProps } from './CustomSceneView';
export {
  ScenePalette,
  paletteColour,
  BUILTIN_SCENES,
  DEFAULT_SCENE_ID,
  CUSTOM_SCENE_PREFIX,
  type BuiltinSceneId,
  type SceneListEntry,
} from './palette';
export {
  type CustomScene,
  SCENE_SIZES,
  MAX_CUSTOM_SCENES,
  MAX_SCENE_NAME,
  DEFAULT_SCENE_BG,
  isValidCustomScene,
  blankPixels,
  resamplePixels,
  newSceneId,
} from './customScene';
export { encodeSceneCode, decodeSceneCode, SHARE_CODE_PREFIX } from './shareCode';
export {
  SCENES_STORAGE_KEY,
  listScenes,
  loadCustomScenes,
  findCustomScene,
  saveCustomScene,
  storeCustomScene,
  type StoreOutcome,
  deleteCustomScene,
  subscribeCustomScenes,
} from './sceneStore';
export { useCustomScenes, useSceneList } from './useScenes';
