import { createRoot } from 'react-dom/client';
import '../pixel/styles/app.css';
import { copyText, kitCall, kitToast } from '../pixel/kit';
import { Gallery } from './Gallery';

// Browser tests drive the helpers directly through this handle.
(window as unknown as { mbKit: unknown }).mbKit = { kitCall, kitToast, copyText };

const container = document.getElementById('root');
if (container) createRoot(container).render(<Gallery />);
