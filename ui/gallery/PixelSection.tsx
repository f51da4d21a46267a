import { PixelGallery } from '../pixel/gallery/PixelGallery';

/** The pixel art (avatars, scenes, icons), drawn by the pixel module's own gallery. */
export function PixelSection() {
  return (
    <section id="pixel" className="velmo-stack velmo-gap-3" aria-label="Pixel art" style={{ marginTop: 22 }}>
      <h2 className="mb-h">Pixel art</h2>
      <PixelGallery />
    </section>
  );
}
