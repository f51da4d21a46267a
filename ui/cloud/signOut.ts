// Signing out after the writes already started have reached the cloud: a
// write queued for the old account (leaving a study room) is otherwise
// dropped when the account changes, and the student would stay in the room.
import { signOut } from 'firebase/auth';
import { waitForPendingWrites } from 'firebase/firestore';
import { getCloud } from './firebase';

/** How long sign-out waits for queued writes; offline, it goes ahead anyway. */
export const SIGN_OUT_WRITE_WAIT_MS = 4000;

export async function signOutAfterPendingWrites(waitMs = SIGN_OUT_WRITE_WAIT_MS): Promise<void> {
  const cloud = getCloud();
  if (!cloud) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<void>((resolve) => (timer = setTimeout(resolve, waitMs)));
  await Promise.race([waitForPendingWrites(cloud.db).catch(() => undefined), deadline]);
  clearTimeout(timer);
  await signOut(cloud.auth);
}
