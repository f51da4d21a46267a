/// <reference types="vite/client" />
// The app's own challenge, friend and recording code next to the raw SDK, for
// tests that act as one signed-in student on a device of their own.
import * as app from 'firebase/app';
import * as auth from 'firebase/auth';
import * as firestore from 'firebase/firestore';
import * as challenges from '../../../ui/cloud/challenges';
import * as friends from '../../../ui/cloud/friends';
import { ensureProfile, saveProfileDetails } from '../../../ui/cloud/profiles';
import { recordSessionIn } from '../../../ui/cloud/sessions';

(window as unknown as { fb: unknown }).fb = { app, auth, firestore };
(window as unknown as { mb: unknown }).mb = { ...challenges, ...friends, ensureProfile, saveProfileDetails, recordSessionIn };
