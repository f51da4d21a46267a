// The one Firebase set-up of the app. Nothing else imports the SDK's app,
// auth or firestore entry points for setting up; screens go through ui/cloud.
import { getApp, getApps, initializeApp, type FirebaseApp } from 'firebase/app';
import {
  browserLocalPersistence,
  browserPopupRedirectResolver,
  connectAuthEmulator,
  indexedDBLocalPersistence,
  initializeAuth,
  type Auth,
} from 'firebase/auth';
import { connectFirestoreEmulator, getFirestore, initializeFirestore, type Firestore } from 'firebase/firestore';
import { hostAndPort, hostCloudError, localCloudOrigin } from './cloudAddress';
import { cloudSettings, firebaseConfigured } from './config';

export interface Cloud {
  app: FirebaseApp;
  auth: Auth;
  db: Firestore;
}

let cloud: Cloud | null | undefined;

/** The app, Auth and Firestore instances, made on first use; null without configuration. */
export function getCloud(): Cloud | null {
  if (cloud !== undefined) return cloud;
  // Without a local cloud to talk to (the host could not start it) there is
  // no cloud; the gates say why.
  if (!firebaseConfigured || hostCloudError() !== null) return (cloud = null);
  const app = getApps().length > 0 ? getApp() : initializeApp(cloudSettings.firebase);
  // Persistence is named explicitly, and the pop-up resolver is only loaded
  // where a pop-up is used: the default set-up loads Google's scripts at start.
  const auth = initializeAuth(app, {
    persistence: [indexedDBLocalPersistence, browserLocalPersistence],
    ...(cloudSettings.localCloud ? {} : { popupRedirectResolver: browserPopupRedirectResolver }),
  });
  const origin = cloudSettings.localCloud ? localCloudOrigin() : null;
  // The emulator set-up of Firestore always speaks plain HTTP; a local cloud
  // served over TLS (a class server) is named as a custom host instead.
  const secure = origin !== null && origin.startsWith('https:');
  const db = secure ? initializeFirestore(app, { host: new URL(origin).host, ssl: true }) : getFirestore(app);
  if (origin !== null) {
    connectAuthEmulator(auth, origin, { disableWarnings: true });
    if (!secure) {
      const { host, port } = hostAndPort(origin);
      connectFirestoreEmulator(db, host, port);
    }
  }
  return (cloud = { app, auth, db });
}

/** The cloud, or an error with a message a screen can show. */
export function requireCloud(): Cloud {
  const c = getCloud();
  if (!c) throw new Error("Firebase isn't configured yet.");
  return c;
}
