// The window client: loaded on first use, inside the host only.
import { requireBridge } from '../bridge';

/** Switches always-on-top for the window that shows this page. */
export async function setAlwaysOnTop(value: boolean): Promise<void> {
  const bridge = requireBridge();
  await bridge.invoke('window.set_always_on_top', { label: bridge.windowLabel, value });
}
