// The page and the host name each bridge command the same way: the host's
// header, its page script and the UI's table agree, and the UI's clients take
// every name from the table.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { HOST_COMMANDS } from './commands';

const repo = join(import.meta.dirname, '../../..');
const withoutComments = (text: string) => text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`])\/\/.*$/gm, '$1');
const read = (path: string) => readFileSync(join(repo, path), 'utf8');

/** kWindowSetCloseGuard → windowSetCloseGuard, with its name. */
function headerCommands(text: string): Record<string, string> {
  const found = [...text.matchAll(/inline constexpr std::string_view k(\w+) = "([^"]+)";/g)];
  return Object.fromEntries(found.map(([, name, value]) => [name!.charAt(0).toLowerCase() + name!.slice(1), value!]));
}

// The host's own command: it opens the browser for the sign-in, and no page is granted it.
const HOST_ONLY = { openerOpenUrl: 'opener.open_url' };

describe('bridge command names', () => {
  it("are the host header's, less the host's own", () => {
    expect(headerCommands(read('host/src/bridge/commands.hpp'))).toEqual({ ...HOST_COMMANDS, ...HOST_ONLY });
  });

  it("include every command the host's page script sends", () => {
    const sent = [...read('host/src/bridge/page_scripts.cpp').matchAll(/invoke\('([^']+)'/g)].map((m) => m[1]);
    expect(sent.length).toBeGreaterThan(0);
    expect(sent.filter((name) => !Object.values(HOST_COMMANDS).includes(name as never))).toEqual([]);
  });

  it('are never typed out in the UI outside the table', () => {
    const names = new Set<string>(Object.values(HOST_COMMANDS));
    const files = (dir: string): string[] =>
      readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
        e.isDirectory()
          ? ['node_modules', 'dist'].includes(e.name) ? [] : files(join(dir, e.name))
          : /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) ? [join(dir, e.name)] : [],
      );
    const typed = files(join(repo, 'ui'))
      .filter((f) => !f.endsWith(join('shell', 'host', 'commands.ts')))
      .flatMap((f) => [...withoutComments(readFileSync(f, 'utf8')).matchAll(/['"`]([a-z_.]+)['"`]/g)].filter((m) => names.has(m[1]!)).map((m) => `${f}: ${m[1]}`));
    expect(typed).toEqual([]);
  });
});
