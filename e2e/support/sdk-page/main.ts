// Exposes the unmodified Firebase SDK to tests that drive it with page.evaluate.
import * as app from 'firebase/app';
import * as auth from 'firebase/auth';
import * as firestore from 'firebase/firestore';

(window as unknown as { fb: unknown }).fb = { app, auth, firestore };
document.title = 'sdk ready';
