// The M key's way to the ambient sound: the ambient engine registers its mute
// toggle here, so the shell's shortcuts do not depend on how sound is made.
type Toggle = () => void;

let registered: Toggle | null = null;

/** Registers the mute toggle; returns the function that removes exactly this one. */
export function setMuteToggle(toggle: Toggle): () => void {
  registered = toggle;
  return () => {
    if (registered === toggle) registered = null;
  };
}

/** Mutes or brings back the ambient sound; nothing while no engine is registered. */
export function toggleAmbientMute(): void {
  try {
    registered?.();
  } catch {
    // a failing sound engine must not break the key handler
  }
}
