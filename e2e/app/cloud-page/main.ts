// The app's own cloud operations next to the raw SDK, for tests that call
// them as two students on two devices would.
import * as app from 'firebase/app';
import * as auth from 'firebase/auth';
import * as firestore from 'firebase/firestore';
import { changeUsername, ensureProfile, saveProfileDetails } from '../../../ui/cloud/profiles';

(window as unknown as { fb: unknown }).fb = { app, auth, firestore };
(window as unknown as { mb: unknown }).mb = { ensureProfile, changeUsername, saveProfileDetails };
