import type { Server } from 'node:http';
// @ts-expect-error plain ES module shared with `make run`
import { serveStatic as serve } from '../../scripts/serve-static.mjs';

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

/** Serves a built folder (for example ui/dist) on a free loopback port. */
export async function serveStatic(dir: string): Promise<StaticServer> {
  const { server, url } = (await serve(dir, 0)) as { server: Server; url: string };
  return { url, close: () => new Promise((ok) => server.close(() => ok())) };
}
