import { describe, expect, it } from 'vitest';
import { hostAndPort, localCloudOrigin } from './cloudAddress';
import { readCloudSettings } from './config';

describe('the class server setting', () => {
  it.each([
    ['https://study.example.lan:8443', 'https://study.example.lan:8443'],
    ['https://study.example.lan:8443/', 'https://study.example.lan:8443'],
    ['  http://10.0.0.5:8080  ', 'http://10.0.0.5:8080'],
    ['https://study.example.lan/path', ''],
    ['study.example.lan:8443', ''],
    ['javascript:alert(1)', ''],
    ['https://user@study.example.lan', ''],
    ['', ''],
  ])('VITE_LOCALCLOUD_URL=%j is read as %j', (value, expected) => {
    expect(readCloudSettings({ VITE_LOCALCLOUD_URL: value }).classServerUrl).toBe(expected);
  });

  it('wins over the address the host announces and the page origin', () => {
    const win = { __MB_HOST__: { cloudUrl: 'http://127.0.0.1:4000' }, location: { origin: 'mossbright://app' } };
    expect(localCloudOrigin(win as never, 'https://study.example.lan:8443')).toBe('https://study.example.lan:8443');
    expect(localCloudOrigin(win as never, '')).toBe('http://127.0.0.1:4000');
  });

  it('puts a TLS server without a port on 443', () => {
    expect(hostAndPort('https://study.example.lan')).toEqual({ host: 'study.example.lan', port: 443 });
    expect(hostAndPort('https://study.example.lan:8443')).toEqual({ host: 'study.example.lan', port: 8443 });
  });
});
