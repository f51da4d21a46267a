// Loading a chosen image file into grid-sized RGBA pixels without ever
// decoding more than the grid needs.
import { HEADER_BYTES, imageSize } from './imageHeader';
import { letterbox } from './imageConvert';

/** Larger files are refused unread. */
export const MAX_IMAGE_FILE_BYTES = 40 * 1024 * 1024;
/** Larger pictures are refused before decoding (about an 8000 × 6000 photo). */
export const MAX_IMAGE_PIXELS = 50_000_000;

export type ImageLoad =
  | { ok: true; rgba: Uint8ClampedArray }
  | { ok: false; reason: 'unreadable' | 'too-large' | 'no-surface' };

export async function loadImagePixels(file: Blob, gridSize: number): Promise<ImageLoad> {
  if (file.size > MAX_IMAGE_FILE_BYTES) return { ok: false, reason: 'too-large' };
  let size;
  try {
    size = imageSize(new Uint8Array(await file.slice(0, HEADER_BYTES).arrayBuffer()));
  } catch {
    return { ok: false, reason: 'unreadable' };
  }
  if (!size) return { ok: false, reason: 'unreadable' };
  if (size.width * size.height > MAX_IMAGE_PIXELS) return { ok: false, reason: 'too-large' };

  const place = letterbox(gridSize, size.width, size.height);
  const canvas = document.createElement('canvas');
  canvas.width = gridSize;
  canvas.height = gridSize;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) return { ok: false, reason: 'no-surface' };

  let bitmap: ImageBitmap;
  try {
    // Decoded off the main thread straight to the drawn size; an animation gives its first frame.
    bitmap = await createImageBitmap(file, {
      resizeWidth: place.width,
      resizeHeight: place.height,
      resizeQuality: 'high',
    });
  } catch {
    return { ok: false, reason: 'unreadable' };
  }
  try {
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(bitmap, place.x, place.y, place.width, place.height);
    return { ok: true, rgba: ctx.getImageData(0, 0, gridSize, gridSize).data };
  } catch {
    return { ok: false, reason: 'unreadable' };
  } finally {
    bitmap.close();
  }
}
