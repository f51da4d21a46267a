// localcloud as a class server: two network namespaces joined by a veth pair
// stand for the server machine and a student's machine. The server binds its
// own address with TLS, a public name and password accounts; the student
// reaches it with curl and with Chromium running the real app and SDK
// (sign-in, Firestore's WebChannel streams) over TLS. A backup taken while it
// runs restores into a new folder with every document and account.
//
// Making namespaces needs root (CAP_NET_ADMIN); elsewhere the file is skipped.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { UI_DIST } from '../support/app';
import { CHROMIUM_PATH, CHROMIUM_FLAGS } from '../support/browser';
import { LOCALCLOUD_BIN } from '../support/localcloud';
import { waitForShell } from '../support/signin';

const tag = process.pid.toString(36).slice(-5);
const SERVER_NS = `mbsrv-${tag}`;
const STUDENT_NS = `mbstu-${tag}`;
// Addresses of the two test hosts, on a link that exists only between the namespaces.
const SERVER_IP = '10.231.23.1';
const STUDENT_IP = '10.231.23.2';
const NAME = 'study.test';
const PORT = 8443;
const URL_BASE = `https://${NAME}:${PORT}`;

function sh(cmd: string, args: string[], input?: string): { status: number | null; stdout: string; stderr: string } {
  const r = spawnSync(cmd, args, { encoding: 'utf8', timeout: 30_000, input });
  return { status: r.status, stdout: r.stdout ?? '', stderr: r.stderr ?? String(r.error ?? '') };
}

function must(cmd: string, args: string[]): string {
  const r = sh(cmd, args);
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed: ${r.stderr}`);
  return r.stdout;
}

/** Why namespaces cannot be made here, or '' when they can. */
function namespaceProblem(): string {
  if (!existsSync(LOCALCLOUD_BIN)) return `${LOCALCLOUD_BIN} is not built`;
  const probe = `mbprobe-${tag}`;
  const made = sh('ip', ['netns', 'add', probe]);
  if (made.status !== 0) return `cannot create network namespaces (${made.stderr.trim() || 'no ip command'}); run as root`;
  sh('ip', ['netns', 'del', probe]);
  return '';
}

const problem = namespaceProblem();
if (problem) console.warn(`class-server tests skipped: ${problem}`);

/** curl run on the student's machine, trusting the class's certificate. */
function studentCurl(certFile: string, args: string[]) {
  return sh('ip', ['netns', 'exec', STUDENT_NS, 'curl', '-sS', '--max-time', '10', '--cacert', certFile,
    '--resolve', `${NAME}:${PORT}:${SERVER_IP}`, ...args]);
}

/**
 * Waits until a link is up with carrier and holds no tentative address, so
 * the browser started next sees a network that no longer changes.
 */
async function linkSettled(ns: string, dev: string): Promise<void> {
  let last = '';
  for (let i = 0; i < 100; i++) {
    last = must('ip', ['-n', ns, '-o', 'link', 'show', 'dev', dev]);
    const tentative = must('ip', ['-n', ns, '-o', 'addr', 'show', 'dev', dev, 'tentative']).trim();
    if (/\bstate UP\b/.test(last) && tentative === '') return;
    await new Promise((ok) => setTimeout(ok, 100));
  }
  throw new Error(`${dev} in ${ns} did not settle in 10 s: ${last}`);
}

function documentPaths(dbFile: string): string[] {
  const script = 'import sqlite3,sys\nc=sqlite3.connect("file:"+sys.argv[1]+"?mode=ro",uri=True)\n' +
    'print("\\n".join(sorted(r[0] for r in c.execute("select path from documents"))))';
  return must('python3', ['-c', script, dbFile]).trim().split('\n').filter(Boolean);
}

describe.skipIf(problem !== '')('a class server on its own network', () => {
  const work = mkdtempSync(join(tmpdir(), 'mb-class-'));
  const certFile = join(work, 'cert.pem');
  const keyFile = join(work, 'key.pem');
  const dataDir = join(work, 'data');
  let server: ChildProcess | undefined;
  let serverLog = '';
  const account = { name: 'Class Student', email: `student${tag}@example.com`, password: 'correct horse battery' };

  beforeAll(async () => {
    for (const ns of [SERVER_NS, STUDENT_NS]) must('ip', ['netns', 'add', ns]);
    const [a, b] = [`mbs${tag}`, `mbc${tag}`];
    must('ip', ['link', 'add', a, 'type', 'veth', 'peer', 'name', b]);
    must('ip', ['link', 'set', a, 'netns', SERVER_NS]);
    must('ip', ['link', 'set', b, 'netns', STUDENT_NS]);
    const links = [[SERVER_NS, a, SERVER_IP], [STUDENT_NS, b, STUDENT_IP]] as const;
    for (const [ns, dev, ip] of links) {
      // No IPv6 link-local address: its duplicate check ends a second or so
      // after the link comes up, and Chromium fails the page it is loading
      // with ERR_NETWORK_CHANGED when an address changes under it.
      // (A kernel without IPv6 has no such setting and needs none.)
      const noLinkLocal = sh('ip', ['-n', ns, 'link', 'set', dev, 'addrgenmode', 'none']);
      if (noLinkLocal.status !== 0 && existsSync('/proc/net/if_inet6')) throw new Error(`addrgenmode none: ${noLinkLocal.stderr}`);
      must('ip', ['-n', ns, 'addr', 'add', `${ip}/30`, 'dev', dev]);
      must('ip', ['-n', ns, 'link', 'set', dev, 'up']);
      must('ip', ['-n', ns, 'link', 'set', 'lo', 'up']);
    }
    for (const [ns, dev] of links) await linkSettled(ns, dev);
    must('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '2',
      '-subj', `/CN=${NAME}`, '-addext', `subjectAltName=DNS:${NAME}`, '-keyout', keyFile, '-out', certFile]);

    server = spawn('ip', ['netns', 'exec', SERVER_NS, LOCALCLOUD_BIN, '--host', SERVER_IP, '--port', String(PORT),
      '--public-name', NAME, '--account-passwords', '--tls-cert', certFile, '--tls-key', keyFile,
      // The browser version's sign-in returns to the server's own public address.
      '--oauth-origin', URL_BASE,
      '--data', dataDir, '--static', UI_DIST], { stdio: ['ignore', 'ignore', 'pipe'] });
    await new Promise<void>((ok, fail) => {
      const timer = setTimeout(() => fail(new Error(`the class server did not start:\n${serverLog}`)), 15_000);
      server!.stderr!.setEncoding('utf8').on('data', (chunk: string) => {
        serverLog += chunk;
        if (serverLog.includes(`listening on https://${SERVER_IP}:${PORT}`)) {
          clearTimeout(timer);
          ok();
        }
      });
      server!.once('exit', (code) => fail(new Error(`the class server exited (${code}):\n${serverLog}`)));
    });
  }, 60_000);

  afterAll(async () => {
    if (server && server.exitCode === null) {
      server.kill('SIGTERM');
      await new Promise((ok) => server!.once('exit', ok));
    }
    // Deleting a namespace removes its end of the veth pair, and so the pair.
    for (const ns of [SERVER_NS, STUDENT_NS]) sh('ip', ['netns', 'del', ns]);
    rmSync(work, { recursive: true, force: true });
  });

  it('answers a student only over TLS, under its public name', () => {
    const page = studentCurl(certFile, ['-o', '-', '-w', '\n%{http_code}', `${URL_BASE}/`]);
    expect(page.stderr).toBe('');
    expect(page.stdout.trim().endsWith('200')).toBe(true);
    expect(page.stdout).toContain('<div id="root"');

    // Plain HTTP on the same port gets no HTTP answer.
    const plain = studentCurl(certFile, ['-o', '/dev/null', '-w', '%{http_code}', `http://${NAME}:${PORT}/`]);
    expect(plain.stdout).not.toBe('200');
    // Another name for the same address is refused (the certificate does not name it either).
    const other = sh('ip', ['netns', 'exec', STUDENT_NS, 'curl', '-sS', '-k', '--max-time', '10', '-o', '/dev/null',
      '-w', '%{http_code}', '--resolve', `other.test:${PORT}:${SERVER_IP}`, `https://other.test:${PORT}/`]);
    expect(other.stdout).toBe('403');
  });

  it('runs the app for a student: password sign-in, profile and live data over TLS', async () => {
    // Chromium on the student's machine, reaching the server by its name.
    const launcher = join(work, 'student-chromium.sh');
    writeFileSync(launcher, `#!/bin/sh\nexec ip netns exec ${STUDENT_NS} ${CHROMIUM_PATH} "$@"\n`);
    chmodSync(launcher, 0o755);
    const profile = join(work, 'chromium');
    let context: BrowserContext | undefined;
    try {
      context = await chromium.launchPersistentContext(profile, {
        executablePath: launcher,
        headless: true,
        // The test's own certificate authority is not in the browser's store.
        ignoreHTTPSErrors: true,
        args: [...CHROMIUM_FLAGS, `--host-resolver-rules=MAP ${NAME} ${SERVER_IP}`],
        viewport: { width: 1200, height: 800 },
      });
      const page = await context.newPage();
      await page.goto(`${URL_BASE}/`);
      await page.getByRole('button', { name: 'Continue with Google' }).click();
      await page.waitForURL(/\/o\/oauth2\/v2\/auth/);
      const create = page.locator('form', { has: page.getByRole('button', { name: 'Create and continue' }) });
      await create.getByLabel('Display name').fill(account.name);
      await create.getByLabel('E-mail').fill(account.email);
      await create.getByLabel(/Password/).fill(account.password);
      await create.getByRole('button', { name: 'Create and continue' }).click();
      // The shell shows once the profile was created in a transaction and its
      // live listener delivered it: Firestore's streams work over TLS.
      const logs: string[] = [];
      page.on('console', (m) => logs.push(m.text()));
      try {
        await waitForShell(page);
      } catch (e) {
        throw new Error(`${String(e)}\nat ${page.url()}, page console:\n${logs.join('\n')}`);
      }
      expect(new URL(page.url()).origin).toBe(URL_BASE);
    } finally {
      await context?.close().catch(() => {});
    }
  });

  it('backs up while running and restores into a new folder, refusing to overwrite data', () => {
    const backup = join(work, 'class.backup');
    expect(must(LOCALCLOUD_BIN, ['--data', dataDir, '--backup', backup]).trim()).toBe('');
    expect(server!.exitCode).toBe(null);
    const mode = must('stat', ['-c', '%a', backup]).trim();
    expect(mode).toBe('600');

    const restored = join(work, 'restored');
    must(LOCALCLOUD_BIN, ['--data', restored, '--restore', backup]);
    const before = documentPaths(join(dataDir, 'firestore.sqlite3'));
    expect(before.some((p) => p.startsWith('usernames/'))).toBe(true);
    expect(documentPaths(join(restored, 'firestore.sqlite3'))).toEqual(before);
    expect(readFileSync(join(restored, 'auth-signing-key.pem'))).toEqual(readFileSync(join(dataDir, 'auth-signing-key.pem')));
    expect(existsSync(join(restored, 'auth.db'))).toBe(true);

    // Restoring over live data, or from a file that is not a backup, changes nothing.
    const again = sh(LOCALCLOUD_BIN, ['--data', restored, '--restore', backup]);
    expect(again.status).toBe(1);
    expect(again.stderr).toContain('already holds data');
    writeFileSync(join(work, 'not-a-backup'), 'hello');
    const bogus = sh(LOCALCLOUD_BIN, ['--data', join(work, 'other'), '--restore', join(work, 'not-a-backup')]);
    expect(bogus.status).toBe(1);
    expect(existsSync(join(work, 'other', 'firestore.sqlite3'))).toBe(false);
  });

  it('starts on the restored folder, where the student signs in with the same password', () => {
    // The restored accounts and signing key work: the password check passes
    // on a server started from the copy (chooser over HTTP on loopback).
    const restored = join(work, 'restored');
    const r = sh('bash', ['-c', `
      set -e
      ${LOCALCLOUD_BIN} --data ${restored} --port 0 --account-passwords 2>${join(work, 'restored.log')} & pid=$!
      trap 'kill $pid' EXIT
      for i in $(seq 100); do grep -q listening ${join(work, 'restored.log')} && break; sleep 0.1; done
      base=$(sed -n 's/.*listening on \\(http:[^ ]*\\).*/\\1/p' ${join(work, 'restored.log')})
      q='client_id=100000000001-localclouddesktopclient000000000.apps.googleusercontent.com&redirect_uri=http://127.0.0.1:9&response_type=code&scope=openid&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256&state=s'
      req=$(curl -sS "$base/o/oauth2/v2/auth?$q" | sed -n 's/.*name="request" value="\\([^"]*\\)".*/\\1/p' | head -1)
      curl -sS -o /dev/null -w '%{http_code} %{redirect_url}' "$base/o/oauth2/v2/auth" -H "Origin: $base" \\
        --data-urlencode "request=$req" --data-urlencode action=choose \\
        --data-urlencode "email=${account.email}" --data-urlencode "password=${account.password}"
    `]);
    expect(r.stderr).toBe('');
    expect(r.stdout).toMatch(/^302 http:\/\/127\.0\.0\.1:9\/?\?.*code=/);
  });
});
