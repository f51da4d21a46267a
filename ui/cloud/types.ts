// The documents of the cloud, as the app reads them.

export interface UserProfileFields {
  username: string;
  displayName: string;
  country: string;
  totalSeconds: number;
  todayKey: string;
  todaySeconds: number;
  weekKey: string;
  weekSeconds: number;
  streak: number;
  lastDay: string;
  longestSession: number;
  /** Server time of creation; absent until the server has filled it in. */
  createdAt?: unknown;
}

/** A profile read into memory carries its document id as `uid`. */
export interface UserProfile extends UserProfileFields {
  uid: string;
}

export interface UsernameClaim {
  uid: string;
}

/** The signed-in account as the app needs it. */
export interface AccountUser {
  uid: string;
  email: string | null;
  displayName: string | null;
}

export interface GoogleTokens {
  id_token: string;
  access_token: string | null;
}
