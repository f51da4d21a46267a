import { describe, expect, it } from 'vitest';
import { localCloudPolicy, withPolicy } from './csp';

const directive = (policy: string, name: string) =>
  policy
    .split('; ')
    .find((d) => d.startsWith(`${name} `))
    ?.slice(name.length + 1)
    .split(' ');

describe('local-cloud page policy', () => {
  it('keeps requests on the app origin and loopback, so no image or request can reach another server', () => {
    const policy = localCloudPolicy({ classServerUrl: '', kitBase: '/' });
    expect(directive(policy, 'img-src')).toEqual(["'self'", 'mossbright:', 'data:', 'blob:']);
    expect(directive(policy, 'connect-src')).toEqual([
      "'self'",
      'mossbright:',
      'http://127.0.0.1:*',
      'http://localhost:*',
      'ws://127.0.0.1:*',
      'ws://localhost:*',
    ]);
    expect(directive(policy, 'script-src')).toEqual(["'self'", 'mossbright:']);
    expect(directive(policy, 'default-src')).toEqual(["'self'", 'mossbright:']);
    expect(policy).not.toMatch(/https?:\/\/(?!127\.0\.0\.1|localhost)/);
    expect(policy).not.toContain("'unsafe-eval'");
  });

  it('names a class server and a kit hosted elsewhere, and nothing more', () => {
    const policy = localCloudPolicy({
      classServerUrl: 'https://study.example.lan:8443',
      kitBase: 'https://cdn.example.org/kits/',
    });
    expect(directive(policy, 'connect-src')).toContain('https://study.example.lan:8443');
    expect(directive(policy, 'connect-src')).toContain('wss://study.example.lan:8443');
    expect(directive(policy, 'script-src')).toEqual(["'self'", 'mossbright:', 'https://cdn.example.org']);
    expect(directive(policy, 'img-src')).not.toContain('https://cdn.example.org');
  });

  it('goes right after the character set, which stays first', () => {
    const html = '<html><head>\n<meta charset="utf-8" />\n<title>x</title></head></html>';
    const out = withPolicy(html, "default-src 'self'");
    expect(out.indexOf('charset')).toBeLessThan(out.indexOf('Content-Security-Policy'));
    expect(out.indexOf('Content-Security-Policy')).toBeLessThan(out.indexOf('<title>'));
    expect(out).toContain(`content="default-src 'self'"`);
    expect(withPolicy('<head><title>x</title></head>', 'a')).toMatch(/^<head>\n\s*<meta http-equiv="Content-Security-Policy" content="a" \/>/);
  });
});
