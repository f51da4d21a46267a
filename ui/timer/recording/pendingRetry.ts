// When sessions that failed to save are tried again, besides after the next
// successful save: whenever a student's profile arrives (sign-in, app start)
// and whenever the browser comes back online.

export interface PendingRetrySources {
  profiles: {
    subscribe(listener: () => void): () => void;
    getSnapshot(): { profile: { uid: string } | null };
  };
  retry(): unknown;
  /** Where "online" is reported; null where there is no window. */
  target?: Pick<Window, 'addEventListener' | 'removeEventListener'> | null;
}

/** Starts the retries; returns their removal. */
export function attachPendingRetry(sources: PendingRetrySources): () => void {
  const target = sources.target === undefined ? (typeof window === 'undefined' ? null : window) : sources.target;
  const run = () => {
    try {
      const result = sources.retry();
      if (result instanceof Promise) result.catch(() => undefined);
    } catch {
      // a failed retry leaves the queue for the next one
    }
  };
  let uid: string | null = null;
  const follow = () => {
    // Each new delivery of the same profile is not a new sign-in.
    const next = sources.profiles.getSnapshot().profile?.uid ?? null;
    if (next === uid) return;
    uid = next;
    if (next !== null) run();
  };
  const stopFollowing = sources.profiles.subscribe(follow);
  follow();
  target?.addEventListener('online', run);
  return () => {
    stopFollowing();
    target?.removeEventListener('online', run);
  };
}
