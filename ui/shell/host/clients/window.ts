// The window client: loaded on first use, inside the host only.
import { requireBridge } from '../bridge';
import { HOST_COMMANDS } from '../commands';

/** Switches always-on-top for the window that shows this page. */
export async function setAlwaysOnTop(value: boolean): Promise<void> {
  const bridge = requireBridge();
  await bridge.invoke(HOST_COMMANDS.windowSetAlwaysOnTop, { label: bridge.windowLabel, value });
}

/** Whether closing this page's window now would lose a running focus session (the host then asks first). */
export async function setCloseGuard(value: boolean): Promise<void> {
  const bridge = requireBridge();
  await bridge.invoke(HOST_COMMANDS.windowSetCloseGuard, { label: bridge.windowLabel, value });
}

/** Answers the host's "close.save" event `request`: saved, or why not (words for the student). */
export async function reportCloseSaved(request: number, ok: boolean, error?: string): Promise<void> {
  const bridge = requireBridge();
  const args: Record<string, unknown> = { label: bridge.windowLabel, request, ok };
  if (error !== undefined) args.error = error;
  await bridge.invoke(HOST_COMMANDS.windowCloseSaved, args);
}
