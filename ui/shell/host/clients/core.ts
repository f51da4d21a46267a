// The invoke client: loaded on first use, inside the host only.
import { requireBridge } from '../bridge';

/**
 * Calls a host command. The argument keys are camel case (`clientId`); the
 * promise settles exactly once, rejecting with the host's error value (for
 * `google_login` a plain text, not an Error).
 */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return requireBridge().invoke(cmd, args) as Promise<T>;
}
