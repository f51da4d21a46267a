// Live data of the friends screen.
import { useEffect, useState } from 'react';
import { fetchProfiles, watchFriendIds } from '../../cloud/friends';
import type { UserProfile } from '../../cloud/types';

/** The friend uids, live; null until the first delivery. */
export function useFriendIds(uid: string | null): string[] | null {
  const [ids, setIds] = useState<string[] | null>(null);
  useEffect(() => {
    setIds(null);
    return uid ? watchFriendIds(uid, setIds) : undefined;
  }, [uid]);
  return ids;
}

/**
 * The friends' profiles, read again on every delivery of the ids and every
 * `refresh` change. A failed read keeps the old list; a read overtaken by a
 * newer one is dropped.
 */
export function useFriendProfiles(ids: string[] | null, refresh: number): UserProfile[] {
  const [friends, setFriends] = useState<UserProfile[]>([]);
  useEffect(() => {
    if (ids === null) return undefined;
    if (ids.length === 0) {
      setFriends([]);
      return undefined;
    }
    let current = true;
    fetchProfiles(ids).then(
      (found) => current && setFriends(found),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [ids, refresh]);
  return friends;
}
