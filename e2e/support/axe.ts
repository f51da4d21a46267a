import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export interface Violation {
  id: string;
  impact: string | null;
  help: string;
  targets: string[];
}

/**
 * Runs axe-core on the page as it stands, or on the parts matched by
 * `include` (CSS selectors); returns the serious and critical violations.
 */
export async function seriousViolations(page: Page, include?: string[]): Promise<Violation[]> {
  // Evaluated by the browser's debugging channel, not as a script element: the
  // built app's security policy refuses inline scripts.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async (parts) => {
    const axe = (window as unknown as { axe: { run(ctx: unknown, o: object): Promise<{ violations: any[] }> } }).axe;
    const context = parts ? { include: parts.filter((p) => document.querySelector(p)).map((p) => [p]) } : document;
    const result = await axe.run(context, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id as string,
      impact: v.impact as string | null,
      help: v.help as string,
      targets: (v.nodes as { target: string[] }[]).map((n) => n.target.join(' ')),
    }));
  }, include ?? null);
  return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}
