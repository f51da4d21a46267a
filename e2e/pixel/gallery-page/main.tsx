import { createRoot } from 'react-dom/client';
import '../../../ui/pixel/styles/app.css';
import { PixelGallery } from '../../../ui/pixel/gallery/PixelGallery';

const root = document.getElementById('root');
if (root) createRoot(root).render(<PixelGallery />);
