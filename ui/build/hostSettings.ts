import type { Plugin } from 'vite';
import { readCloudSettings } from '../cloud/config';

// The desktop host reads host-settings.json from the UI it compiles in: a UI
// built for a class server (VITE_LOCALCLOUD_URL) makes the host sign students
// in through that server and start no local cloud of its own.
export function hostSettings(): Plugin {
  let classServerUrl = '';
  return {
    name: 'mb-host-settings',
    apply: 'build',
    configResolved(config) {
      classServerUrl = readCloudSettings(config.env).classServerUrl;
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'host-settings.json', source: `${JSON.stringify({ classServerUrl })}\n` });
    },
  };
}
