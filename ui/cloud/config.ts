// Build settings of the cloud connection. Values come from the Vite
// environment (ui/.env for the bundled local cloud, ui/.env.local for a real
// Firebase project); none are written into the source.

export interface FirebaseSettings {
  apiKey: string;
  authDomain: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
}

export interface CloudSettings {
  firebase: FirebaseSettings;
  /** True when the build talks to the bundled local cloud instead of Google's servers. */
  localCloud: boolean;
  googleClientId: string;
  googleClientSecret: string;
  /** OAuth client of the plain-browser sign-in against the local cloud. */
  browserClientId: string;
  /** Origin of a class server (https://NAME:PORT) to use instead of the bundled local cloud; empty: none. */
  classServerUrl: string;
}

type Env = Record<string, string | boolean | undefined>;

function text(env: Env, key: string): string {
  const v = env[key];
  return typeof v === 'string' ? v.trim() : '';
}

export function readCloudSettings(env: Env): CloudSettings {
  return {
    firebase: {
      apiKey: text(env, 'VITE_FIREBASE_API_KEY'),
      authDomain: text(env, 'VITE_FIREBASE_AUTH_DOMAIN'),
      projectId: text(env, 'VITE_FIREBASE_PROJECT_ID'),
      storageBucket: text(env, 'VITE_FIREBASE_STORAGE_BUCKET'),
      messagingSenderId: text(env, 'VITE_FIREBASE_MESSAGING_SENDER_ID'),
      appId: text(env, 'VITE_FIREBASE_APP_ID'),
    },
    localCloud: text(env, 'VITE_LOCALCLOUD') === '1',
    googleClientId: text(env, 'VITE_GOOGLE_CLIENT_ID'),
    googleClientSecret: text(env, 'VITE_GOOGLE_CLIENT_SECRET'),
    browserClientId: text(env, 'VITE_LOCALCLOUD_BROWSER_CLIENT_ID'),
    classServerUrl: originOrEmpty(text(env, 'VITE_LOCALCLOUD_URL')),
  };
}

/** "scheme://host[:port]" without a trailing slash, or '' when `value` is not an http(s) origin. */
function originOrEmpty(value: string): string {
  const trimmed = value.replace(/\/$/, '');
  return /^https?:\/\/[^/?#@\s]+$/.test(trimmed) ? trimmed : '';
}

/** A Firebase app is set up only when the API key and the project id are both present. */
export function isConfigured(settings: FirebaseSettings): boolean {
  return settings.apiKey !== '' && settings.projectId !== '';
}

// The build tools import this module too, where there is no import.meta.env.
export const cloudSettings: CloudSettings = readCloudSettings((import.meta.env ?? {}) as unknown as Env);
export const firebaseConfigured: boolean = isConfigured(cloudSettings.firebase);
