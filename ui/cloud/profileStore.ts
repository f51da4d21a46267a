// Who is signed in and that student's live profile: the one store every
// signed-in screen reads. It follows the sign-in state, makes sure a profile
// exists, and keeps a live listener on it.
import type { AccountUser, UserProfile } from './types';

export interface ProfileState {
  user: AccountUser | null;
  profile: UserProfile | null;
  /** True from start until the first answer. */
  loading: boolean;
  /**
   * Why the signed-in account has no profile and none is coming: its creation
   * or its listener failed. Null otherwise; `retry` tries again.
   */
  failure: string | null;
}

export const PROFILE_FAILURE_FALLBACK = 'The cloud did not answer.';

function failureText(error: unknown): string {
  const message = error && typeof error === 'object' && 'message' in error ? (error as { message: unknown }).message : null;
  return typeof message === 'string' && message.trim() !== '' ? message : PROFILE_FAILURE_FALLBACK;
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
  private state: ProfileState = { user: null, profile: null, loading: true, failure: null };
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

  /** Tries again to create and load the profile of the signed-in account after a failure. */
  retry(): void {
    const user = this.state.user;
    if (!user || this.state.failure === null) return;
    this.set({ failure: null });
    this.watch(user.uid);
    this.ensure(user);
  }

  private onReport(user: AccountUser | null): void {
    if (!user) {
      this.watch(null);
      this.set({ user: null, profile: null, loading: false, failure: null });
      return;
    }
    const switched = this.watchedUid !== user.uid;
    this.set(switched ? { user, profile: null, failure: null } : { user });
    if (switched) this.watch(user.uid);
    this.ensure(user);
  }

  private ensure(user: AccountUser): void {
    this.backend.ensureProfile(user).catch((e: unknown) => {
      this.backend.logFailure('Could not create the profile.', e);
      this.fail(user.uid, e);
    });
  }

  /** Records why the account's profile is missing, unless it arrived or the account changed meanwhile. */
  private fail(uid: string, error: unknown): void {
    if (this.watchedUid !== uid || this.state.profile !== null) return;
    this.set({ failure: failureText(error) });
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
        this.set({ profile, loading: false, failure: null });
      },
      (e) => {
        if (this.watchedUid !== uid) return;
        this.set({ loading: false });
        this.fail(uid, e);
      },
    );
  }

  private set(patch: Partial<ProfileState>): void {
    const next = { ...this.state, ...patch };
    if (
      next.user === this.state.user &&
      next.profile === this.state.profile &&
      next.loading === this.state.loading &&
      next.failure === this.state.failure
    ) {
      return;
    }
    this.state = next;
    for (const l of [...this.listeners]) l();
  }
}
