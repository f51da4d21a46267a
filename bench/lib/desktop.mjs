// What the desktop benches share: a private X display with a session bus and
// a window manager, the process tree of a window and its proportional memory,
// and a page driven through a line-based control channel.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { createInterface } from 'node:readline';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function firstLine(child) {
  return new Promise((ok, fail) => {
    createInterface({ input: child.stdout }).once('line', (l) => ok(l.trim()));
    child.once('exit', (code) => fail(new Error(`${child.spawnfile} ended (${code})`)));
  });
}

/** Xvfb + a private session bus + openbox; `env` reaches all three. */
export async function startDesktop() {
  const children = [];
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  children.push(xvfb);
  const display = `:${await firstLine(xvfb)}`;
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  children.push(bus);
  const address = await firstLine(bus);
  const env = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address, NO_AT_BRIDGE: '1', MESA_SHADER_CACHE_DISABLE: 'true' };
  children.push(spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' }));
  await sleep(500);
  return { env, stop: () => children.reverse().forEach((c) => c.kill('SIGTERM')) };
}

/** The process and every descendant of it, read from /proc. */
export function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const out = [pid];
  const walk = (p) => {
    for (const c of children.get(p) ?? []) {
      out.push(c);
      walk(c);
    }
  };
  walk(pid);
  return out;
}

/** Proportional set size of each process in KiB, with its name: shared pages are split among their users. */
export function pssByProcess(pids) {
  const out = [];
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      out.push({ pid, name, kib: Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) });
    } catch {}
  }
  return out;
}

/**
 * A window process answering JSON lines on stdin/stdout: {id, op:'eval',
 * script} runs an async function body in its page and is answered with
 * {id, ok, value}. The host's test-hook build and the bare window both speak it.
 */
export class PageControl {
  constructor(name, child) {
    this.name = name;
    this.child = child;
    this.pending = new Map();
    this.nextId = 1;
    this.exited = new Promise((ok) => child.once('exit', ok));
    createInterface({ input: child.stdout }).on('line', (line) => {
      let msg;
      try {
        msg = JSON.parse(line);
      } catch {
        return;
      }
      if (typeof msg.id === 'number') {
        this.pending.get(msg.id)?.(msg);
        this.pending.delete(msg.id);
      }
    });
  }

  evaluate(script, timeoutMs = 30_000) {
    const id = this.nextId++;
    return new Promise((ok, fail) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        fail(new Error(`${this.name}: the page did not answer`));
      }, timeoutMs);
      this.pending.set(id, (msg) => {
        clearTimeout(timer);
        msg.ok ? ok(msg.value) : fail(new Error(`${this.name}: ${msg.value}`));
      });
      this.child.stdin.write(JSON.stringify({ id, op: 'eval', script }) + '\n');
    });
  }

  /** Polls a page script until it returns something other than null/false. */
  async waitFor(what, script, timeoutMs = 60_000) {
    const deadline = Date.now() + timeoutMs;
    let last = '';
    for (;;) {
      let value = null;
      try {
        value = await this.evaluate(script, 10_000);
      } catch (e) {
        last = e.message;
      }
      if (value !== null && value !== false && value !== undefined) return value;
      if (Date.now() > deadline) throw new Error(`${this.name}: no ${what} within ${timeoutMs / 1000} s${last ? ` (${last})` : ''}`);
      await sleep(250);
    }
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    this.child.kill('SIGTERM');
    await Promise.race([this.exited, sleep(5000)]);
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
  }
}
