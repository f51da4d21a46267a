import { spawn, type ChildProcess } from 'node:child_process';
import { appendFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
/** The release build of the server (`make build`); MB_LOCALCLOUD overrides it. */
export const LOCALCLOUD_BIN = process.env.MB_LOCALCLOUD ?? resolve(here, '../../build/bin/localcloud');

export interface LocalcloudOptions {
  /** Keep everything in memory (no data folder). */
  memory?: boolean;
  /** Data folder to use; a fresh temporary one (removed on stop) when omitted. */
  dataDir?: string;
  /** Folder served to plain browsers, e.g. ui/dist. */
  staticDir?: string;
  /** Fixed port; a free one is chosen by the server when omitted. */
  port?: number;
  /** Project id the server reports (default: demo-mossbright). */
  project?: string;
  /** Browser origins (e.g. a test page server) allowed to call the server besides its own pages. */
  allowOrigins?: string[];
  /**
   * Refuse queries that need a composite index firebase/firestore.indexes.json
   * does not declare, as Firestore does (default: on, so a new query without
   * its index fails here before it fails in production).
   */
  requireIndexes?: boolean;
  /** Extra command-line arguments. */
  args?: string[];
  /** A command that execs the server, e.g. ['prlimit', '--nofile=1024:1024']. */
  wrapper?: string[];
  /** Another build of the server, e.g. the Windows one run through a wrapper. */
  binary?: string;
  /** How long the server may take to say it listens (default 15 s). */
  startTimeoutMs?: number;
}

export interface Localcloud {
  /** Base URL, e.g. http://127.0.0.1:41234 */
  url: string;
  host: string;
  port: number;
  /** Data folder in use (undefined in memory mode). */
  dataDir?: string;
  /** Everything the server wrote to stderr so far (for failure messages). */
  log(): string;
  /** Process id of the running server. */
  pid(): number;
  /** Graceful stop (SIGTERM); removes a temporary data folder. */
  stop(): Promise<void>;
  /** Hard kill (SIGKILL) without any clean-up by the server; keeps the data folder. */
  kill9(): Promise<void>;
  /** Stops (gracefully unless already dead) and starts again on the same port and data. */
  restart(): Promise<void>;
}

const READY = /localcloud listening on http:\/\/([^\s:]+|\[[^\]]+\]):(\d+)/;

interface Running {
  child: ChildProcess;
  port: number;
  host: string;
  exited: Promise<void>;
}

interface Launch {
  binary: string;
  wrapper: string[];
  startTimeoutMs: number;
}

async function launch(args: string[], output: { text: string }, how: Launch): Promise<Running> {
  if (!existsSync(how.binary)) {
    throw new Error(`${how.binary} is missing: run "make build" first`);
  }
  const [command, ...rest] = [...how.wrapper, how.binary, ...args];
  const child = spawn(command!, rest, { stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = new Promise<void>((ok) => child.once('exit', () => ok()));
  return new Promise<Running>((ok, fail) => {
    let seen = '';
    const seconds = how.startTimeoutMs / 1000;
    const timer = setTimeout(() => fail(new Error(`localcloud did not start in ${seconds} s:\n${output.text}`)), how.startTimeoutMs);
    child.stderr!.setEncoding('utf8');
    child.stderr!.on('data', (chunk: string) => {
      output.text += chunk;
      // MB_LOCALCLOUD_LOG=file keeps the whole server log for debugging.
      if (process.env.MB_LOCALCLOUD_LOG) appendFileSync(process.env.MB_LOCALCLOUD_LOG, chunk);
      if (output.text.length > 200_000) output.text = output.text.slice(-100_000);
      seen += chunk;
      const m = READY.exec(seen);
      if (m) {
        clearTimeout(timer);
        seen = '';
        ok({ child, host: m[1], port: Number(m[2]), exited });
      }
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      fail(new Error(`localcloud exited early (${code ?? signal}):\n${output.text}`));
    });
  });
}

/** Starts build/bin/localcloud on a loopback port and waits until it accepts requests. */
export async function startLocalcloud(options: LocalcloudOptions = {}): Promise<Localcloud> {
  const temporary = !options.memory && !options.dataDir;
  const dataDir = options.memory ? undefined : (options.dataDir ?? mkdtempSync(join(tmpdir(), 'mb-localcloud-')));
  const output = { text: '' };
  const base = [
    '--host', '127.0.0.1',
    '--project', options.project ?? 'demo-mossbright',
    ...(dataDir ? ['--data', dataDir] : ['--memory']),
    ...(options.staticDir ? ['--static', options.staticDir] : []),
    // Without a list, test pages on any loopback port may call the server.
    ...(options.allowOrigins ? options.allowOrigins.flatMap((origin) => ['--allow-origin', origin]) : ['--allow-loopback-origins']),
    ...(options.requireIndexes === false ? [] : ['--require-indexes']),
    ...(options.args ?? []),
  ];
  const how: Launch = {
    binary: options.binary ?? LOCALCLOUD_BIN,
    wrapper: options.wrapper ?? [],
    startTimeoutMs: options.startTimeoutMs ?? 15_000,
  };
  let running = await launch([...base, '--port', String(options.port ?? 0)], output, how);
  const port = running.port;

  async function halt(signal: NodeJS.Signals): Promise<void> {
    if (running.child.exitCode === null && running.child.signalCode === null) {
      running.child.kill(signal);
    }
    await running.exited;
  }

  return {
    url: `http://${running.host}:${port}`,
    host: running.host,
    port,
    dataDir,
    log: () => output.text,
    pid: () => running.child.pid ?? 0,
    async stop() {
      await halt('SIGTERM');
      if (temporary && dataDir) rmSync(dataDir, { recursive: true, force: true });
    },
    async kill9() {
      await halt('SIGKILL');
    },
    async restart() {
      await halt('SIGTERM');
      // The old socket may linger for a moment; retry the bind briefly.
      for (let attempt = 0; ; attempt++) {
        try {
          running = await launch([...base, '--port', String(port)], output, how);
          return;
        } catch (error) {
          if (attempt >= 20) throw error;
          await new Promise((ok) => setTimeout(ok, 100));
        }
      }
    },
  };
}
