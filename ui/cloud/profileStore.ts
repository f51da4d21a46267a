// Who is signed in and that student's live profile: the one store every
// signed-in screen reads. It follows the sign-in state, makes sure a profile
// exists, and keeps a live listener on it.
import type { AccountUser, UserProfile } from './types';

export interface ProfileState {
  user: AccountUser | null;
  profile: UserProfile | null;
  /** True from start until the first answer. */
  loading: boolean;
}

/** What the store needs of the cloud; the Firebase version is in profileBackend.ts. */
export interface ProfileBackend {
  configured: boolean;
  onAuthState(report: (user: AccountUser | null) => void): () => void;
  ensureProfile(user: AccountUser): Promise<unknown>;
  watchProfile(uid: string, onProfile: (profile: UserProfile | null) => void, onError: (e: unknown) => void): () => void;
  logFailure(message: string, error: unknown): void;
}

export class ProfileStore {
  private state: ProfileState = { user: null, profile: null, loading: true };
  private readonly listeners = new Set<() => void>();
  private stopAuth: (() => void) | null = null;
  private stopProfile: (() => void) | null = null;
  private watchedUid: string | null = null;

  constructor(private readonly backend: ProfileBackend) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getSnapshot = (): ProfileState => this.state;

  start(): void {
    if (this.stopAuth) return;
    if (!this.backend.configured) {
      this.set({ loading: false });
      return;
    }
    this.stopAuth = this.backend.onAuthState((user) => this.onReport(user));
  }

  stop(): void {
    this.stopAuth?.();
    this.stopAuth = null;
    this.watch(null);
  }

  private onReport(user: AccountUser | null): void {
    if (!user) {
      this.watch(null);
      this.set({ user: null, profile: null, loading: false });
      return;
    }
    const switched = this.watchedUid !== user.uid;
    this.set(switched ? { user, profile: null } : { user });
    if (switched) this.watch(user.uid);
    this.backend.ensureProfile(user).catch((e: unknown) => this.backend.logFailure('Could not create the profile.', e));
  }

  private watch(uid: string | null): void {
    this.stopProfile?.();
    this.stopProfile = null;
    this.watchedUid = uid;
    if (uid === null) return;
    this.stopProfile = this.backend.watchProfile(
      uid,
      (profile) => {
        if (this.watchedUid !== uid || profile === null) return;
        this.set({ profile, loading: false });
      },
      () => {
        if (this.watchedUid === uid) this.set({ loading: false });
      },
    );
  }

  private set(patch: Partial<ProfileState>): void {
    const next = { ...this.state, ...patch };
    if (next.user === this.state.user && next.profile === this.state.profile && next.loading === this.state.loading) {
      return;
    }
    this.state = next;
    for (const l of [...this.listeners]) l();
  }
}
