import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { SCRIPTS, buildKit, sriDigest } from '../build.mjs';

const out = mkdtempSync(join(tmpdir(), 'velmo-build-'));
const manifest = buildKit(out);
afterAll(() => rmSync(out, { recursive: true, force: true }));

// Every class the application puts on its markup.
const CONTRACT = `velmo-stack velmo-row velmo-gap-2 velmo-gap-3 velmo-divider velmo-eyebrow velmo-lead velmo-small velmo-muted
velmo-caption velmo-code velmo-kbd velmo-mark velmo-blockquote velmo-button velmo-button-primary velmo-button-soft
velmo-button-ghost velmo-button-outline velmo-button-link velmo-button-error velmo-button-warning velmo-button-xs
velmo-button-sm velmo-button-lg velmo-button-block velmo-button-group velmo-toggle velmo-toggle-group velmo-field
velmo-label velmo-field-description velmo-input velmo-input-group velmo-input-group-addon velmo-select velmo-textarea
velmo-check velmo-checkbox velmo-checkbox-primary velmo-radio velmo-switch velmo-slider velmo-slider-primary
velmo-segmented velmo-choice velmo-badge velmo-badge-soft velmo-badge-success velmo-badge-error velmo-badge-warning
velmo-badge-info velmo-badge-neutral velmo-badge-primary velmo-badge-gold velmo-avatar velmo-avatar-sm velmo-avatar-group
velmo-card velmo-card-interactive velmo-card-header velmo-card-title velmo-card-description velmo-card-content
velmo-card-footer velmo-table velmo-table-hover velmo-table-wrap velmo-list velmo-list-item velmo-list-value velmo-stat
velmo-stat-label velmo-stat-value velmo-stat-delta velmo-timeline velmo-timeline-primary velmo-timeline-item
velmo-timeline-time velmo-timeline-title velmo-sidebar velmo-sidebar-float velmo-sidebar-title velmo-sidebar-item
velmo-carousel velmo-carousel-primary velmo-carousel-multi velmo-carousel-track velmo-carousel-slide velmo-scroll
velmo-scroll-edge velmo-glass-stage velmo-glass-surface velmo-glass-tint-green velmo-glass-widget velmo-glass-chip
velmo-glass-interactive velmo-glass-lens velmo-glass-menu velmo-glass-toolbar velmo-glass-notifs velmo-glass-notif
velmo-glass-seg velmo-glass-tabbar velmo-glass-range velmo-glass-search velmo-glass-switch velmo-glass-picker
velmo-glass-dial velmo-calendar velmo-calendar-primary velmo-color velmo-counter velmo-datepicker velmo-number
velmo-number-primary velmo-otp velmo-otp-primary velmo-range velmo-timepicker`.split(/\s+/);

describe('kit build', () => {
  it('emits the stylesheet and the sixteen scripts in load order', () => {
    expect(SCRIPTS).toHaveLength(16);
    expect(SCRIPTS[0]).toBe('js/velmo-boot.js');
    expect(SCRIPTS[15]).toBe('js/velmo-mesa.js');
    expect(Object.keys(manifest.digests)).toEqual(['css/index.css', ...SCRIPTS]);
    const onDisk = JSON.parse(readFileSync(join(out, 'digests.json'), 'utf8'));
    expect(onDisk).toEqual(manifest);
  });

  it('records the SHA-384 of each file exactly as written', () => {
    for (const [path, digest] of Object.entries(manifest.digests)) {
      const bytes = readFileSync(join(out, 'velmo@1.5.0', path));
      expect(digest).toBe(`sha384-${createHash('sha384').update(bytes).digest('base64')}`);
    }
  });

  it('writes digests in the subresource-integrity form', () => {
    // Known answer from `printf abc | openssl dgst -sha384 -binary | base64`.
    expect(sriDigest(Buffer.from('abc'))).toBe('sha384-ywB1P0WjXou1oD1pmsZQBycsMqsO3tFjGotgWkP/W+2AhgcroefMI1i67KE0yCWn');
  });

  it('styles every class the application uses', () => {
    const css = readFileSync(join(out, 'velmo@1.5.0/css/index.css'), 'utf8');
    const missing = CONTRACT.filter((c) => !new RegExp(`\\.${c}(?![\\w-])`).test(css));
    expect(missing).toEqual([]);
  });
});
