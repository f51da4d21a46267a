// The statistics screen and the study-history export for a student whose
// sessions are seeded through the SDK as that student (a second device).
import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { parseCsv } from '../../ui/planning/export/testCsv';
import { axeProblems, browserDay, inCloud, newStudent, screenshot, seedSessions, setTheme, startRig, THEMES, type Rig, type SeedSession, type Student } from './rig';
import { recordProblems } from '../support/console';

let rig: Rig;
let me: Student;
let page: Page;
const errors: string[] = [];
let today = '';
let lastMonday = '';
/** Monday 0 … Sunday 6, in the browser's time zone. */
let weekday = 0;

const main = (p: Page) => p.locator('main');
const panel = (p: Page, heading: RegExp) => p.locator('section', { has: p.getByRole('heading', { name: heading }) });

function durationText(seconds: number): string {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  return h > 0 ? `${h}h ${m}m` : `${m}m`;
}

/** Opens the statistics afresh (they read the sessions once per opening) and waits for the read. */
async function openStats() {
  await page.getByRole('link', { name: 'Planner' }).click();
  await page.getByRole('heading', { name: 'Planner' }).waitFor();
  await page.getByRole('link', { name: 'Stats' }).click();
  await panel(page, /^Recent sessions/).locator('table, .mb-empty:not(:has-text("Loading"))').first().waitFor();
}

const changeLine = () => main(page).locator('.velmo-stat-delta', { hasText: 'vs last week' });
const noon = (day: string) => new Date(`${day}T12:00:00`).getTime();

beforeAll(async () => {
  rig = await startRig();
  me = await newStudent(rig, 'Sam Stats');
  page = me.page;
  recordProblems(page, errors, ['error']);
  today = await browserDay(page);
  weekday = await page.evaluate(() => (new Date().getDay() + 6) % 7);
  lastMonday = await browserDay(page, -weekday - 7);
});

afterAll(async () => {
  await rig?.close();
});

test('a student without sessions sees the empty texts and no change line', async () => {
  await openStats();
  expect(await panel(page, /^Recent sessions/).textContent()).toContain('Your sessions will be listed here.');
  expect(await panel(page, /^By subject/).textContent()).toContain('Finish a session to see your breakdown.');
  expect(await panel(page, /^Today · 0m$/).textContent()).toContain('No sessions on this day.');
  expect(await changeLine().count()).toBe(0);
  expect(await panel(page, /^Achievements · 0\/13$/).count()).toBe(1);
});

test('this week against last week, and 30 minutes filling half a bar', async () => {
  await seedSessions(me, [{ seconds: 1800, mode: 'focus', subject: 'Math', day: today, createdAt: Date.now() - 1000 }]);
  await openStats();
  // time only this week: no change line
  expect(await changeLine().count()).toBe(0);
  expect(await panel(page, /^This week · 30m$/).count()).toBe(1);
  const todayBar = main(page).locator('.mb-bars .col.today .bar');
  const share = await todayBar.evaluate((bar) => {
    const track = bar.parentElement!;
    const room = track.clientHeight - parseFloat(getComputedStyle(track).paddingTop);
    return bar.getBoundingClientRect().height / room;
  });
  expect(share).toBeGreaterThan(0.45);
  expect(share).toBeLessThan(0.55);
  expect(await main(page).locator('.mb-bars .col.today').textContent()).toContain('30m');
  expect(await main(page).locator('.mb-bars .col').count()).toBe(7);
  expect(await main(page).locator('.mb-bars .col').nth(weekday).getAttribute('class')).toContain('today');

  await seedSessions(me, [{ seconds: 3600, mode: 'focus', subject: 'Math', day: lastMonday, createdAt: noon(lastMonday) }]);
  await openStats();
  expect((await changeLine().textContent())?.trim()).toBe('-50% vs last week');
  expect(await changeLine().getAttribute('class')).toContain('mb-falling');

  await seedSessions(me, [{ seconds: 3600, mode: 'pomodoro', subject: 'Math', day: today, createdAt: Date.now() - 500 }]);
  await openStats();
  expect((await changeLine().textContent())?.trim()).toBe('+50% vs last week');
  expect(await changeLine().getAttribute('class')).toContain('mb-rising');
});

// Sessions of the whole history: 500 older than the 90-day window, a few
// recent ones, some without subject, and documents that hold no usable session.
const OLD = Array.from({ length: 500 }, (_, i) => i);
let valid: { seconds: number; day: string }[] = [];
let totalSeconds = 0;
let studiedDays = 0;

test('a full history: figures from the last 90 days, totals from the profile, broken documents skipped', async () => {
  const oldDays = await page.evaluate((n) => {
    const two = (x: number) => String(x).padStart(2, '0');
    return Array.from({ length: n }, (_, i) => {
      const d = new Date();
      d.setDate(d.getDate() - 100 - i);
      return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
    });
  }, OLD.length);
  const [d5, d15, d20, d40] = await Promise.all([5, 15, 20, 40].map((n) => browserDay(page, -n)));
  const seeds: SeedSession[] = [
    ...OLD.map((i) => ({ seconds: 600 + (i % 5) * 60, mode: 'pomodoro', subject: ['History', 'Latin', 'Geography'][i % 3], day: oldDays[i], createdAt: noon(oldDays[i]!) })),
    { seconds: 1500, mode: 'stopwatch', subject: '', day: today, createdAt: Date.now() - 200 },
    { seconds: 600, day: d15, createdAt: noon(d15) }, // saved without subject or mode fields
    { seconds: 7200, mode: 'focus', subject: 'Physics', day: d5, createdAt: noon(d5) },
    { seconds: 900, mode: 'focus', subject: '=cmd|calc', day: d20, createdAt: noon(d20) },
    { seconds: 1200, mode: 'focus', subject: 'Chemistry, organic', day: d40, createdAt: null },
  ];
  const broken: SeedSession[] = [
    { seconds: 'lots', mode: 'focus', subject: 'Broken', day: today },
    { seconds: 600, mode: 'focus', subject: 'Broken', day: 'someday' },
    { seconds: 300, mode: 'focus', subject: 42, day: today },
    { mode: 'focus', subject: 'Broken', day: today },
    { seconds: -60, mode: 'focus', subject: 'Broken', day: today },
    { seconds: 60, mode: 'focus', subject: 'Broken', day: today, createdAt: 'yesterday' },
  ];
  await seedSessions(me, [...seeds, ...broken]);
  valid = [
    { seconds: 1800, day: today },
    { seconds: 3600, day: lastMonday },
    { seconds: 3600, day: today },
    ...seeds.map((s) => ({ seconds: s.seconds as number, day: s.day as string })),
  ];
  totalSeconds = valid.reduce((sum, s) => sum + s.seconds, 0);
  studiedDays = new Set([today, lastMonday, d5, d15, d20, d40]).size;
  await inCloud(me, `await F.updateDoc(F.doc(db, 'users', uid), arg);`, {
    totalSeconds, longestSession: 7200, streak: 3, lastDay: today, todayKey: today, todaySeconds: 6900,
  });

  await openStats();
  const text = (await main(page).textContent()) ?? '';
  expect(text).not.toContain('NaN');
  expect(text).not.toContain('Broken');
  expect(text).toContain(`Total time${durationText(totalSeconds)}Longest session 2h 0m`);
  expect(text).toContain('🔥 3 days');

  // subjects: only the 90-day window, largest first, no subject as "No subject"
  const subjects = await panel(page, /^By subject/).locator('.mb-subject-name').allTextContents();
  expect(subjects).toEqual(['Math', 'Physics', 'No subject', 'Chemistry, organic', '=cmd|calc']);
  expect(await panel(page, /^By subject/).locator('.mb-subject-row').first().textContent()).toBe('Math2h 30m');
  expect(await panel(page, /^By subject/).locator('.mb-subject-row', { hasText: 'No subject' }).textContent()).toBe('No subject35m');

  // today's timeline, earliest first, with clock times and modes
  const day = panel(page, /^Today · /);
  expect(await day.getByRole('heading').textContent()).toBe('Today · 1h 55m');
  const entries = await day.locator('.velmo-timeline-item').allTextContents();
  expect(entries).toHaveLength(3);
  expect(entries[0]).toMatch(/^\d\d:\d\dMath30m · focus$/);
  expect(entries[2]).toMatch(/^\d\d:\d\dNo subject25m · stopwatch$/);

  // heat map: Monday at the top of each column, future days faded, a text alternative
  const cells = main(page).locator('.mb-heat > div');
  expect(await cells.count()).toBe(84);
  const mondayCell = main(page).locator(`.mb-heat > div[title="${lastMonday}: 1h 0m"]`);
  expect(await mondayCell.getAttribute('class')).toBe('l2');
  expect(await mondayCell.evaluate((el) => Array.from(el.parentElement!.children).indexOf(el) % 7)).toBe(0);
  expect(await main(page).locator('.mb-heat > .future').count()).toBe(6 - weekday);
  const summary = await main(page).locator('.mb-heat').getAttribute('aria-label');
  expect(summary).toMatch(/^Study time per day from \d{4}-\d\d-\d\d to \d{4}-\d\d-\d\d: (\d+) days with study, /);
  expect(summary?.match(/: (\d+) days/)?.[1]).toBe(String(studiedDays));

  // recent sessions: those of the window (at most fifteen), sortable by keyboard
  const table = panel(page, /^Recent sessions/).locator('table');
  expect(await table.locator('tbody tr').count()).toBe(8);
  expect(await table.locator('tbody tr').first().textContent()).toBe(`${today}No subject25m`);
  await table.getByRole('columnheader', { name: 'Time' }).focus();
  await page.keyboard.press('Enter');
  expect(await table.getByRole('columnheader', { name: 'Time' }).getAttribute('aria-sort')).toBe('ascending');
  expect(await table.locator('tbody tr td:last-child').first().textContent()).toBe('10m');
  await page.keyboard.press('Enter');
  expect(await table.locator('tbody tr td:last-child').first().textContent()).toBe('2h 0m');
});

test('a day picked by keyboard more than 90 days back lists nothing and totals 0m', async () => {
  const target = await browserDay(page, -100);
  const calendar = panel(page, /^Pick a day/);
  for (let i = 0; i < 6 && (await calendar.locator(`[data-value="${target}"]:not(.is-outside)`).count()) === 0; i++) {
    await calendar.getByRole('button', { name: 'Previous month' }).focus();
    await page.keyboard.press('Enter');
  }
  await calendar.locator(`[data-value="${target}"]:not(.is-outside)`).focus();
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: `${target} · 0m` }).waitFor();
  expect(await panel(page, new RegExp(`^${target} · 0m$`)).textContent()).toContain('No sessions on this day.');
});

/** Saves the file the button downloads and returns its text. */
async function exported(label: string): Promise<{ name: string; text: string }> {
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: label }).focus();
  await page.keyboard.press('Enter');
  const file = await download;
  return { name: file.suggestedFilename(), text: readFileSync((await file.path())!, 'utf8') };
}

test('"Export study history": every session ever saved, as CSV and as JSON', async () => {
  const csv = await exported('Export CSV');
  expect(csv.name).toBe(`mossbright-study-history-${today}.csv`);
  await page.getByText(`Saved ${valid.length} sessions (${durationText(totalSeconds)}) as ${csv.name}. 6 unreadable entries were left out.`).waitFor();
  const [header, ...rows] = parseCsv(csv.text.replace(/^\ufeff/, ''));
  expect(header).toEqual(['day', 'time', 'seconds', 'mode', 'subject', 'id']);
  expect(rows).toHaveLength(valid.length);
  expect(rows.reduce((sum, r) => sum + Number(r[2]), 0)).toBe(totalSeconds);
  expect(rows.map((r) => r[0])).toEqual([...rows.map((r) => r[0])].sort());
  expect(rows.find((r) => r[2] === '900')?.[4]).toBe("'=cmd|calc");
  expect(rows.find((r) => r[2] === '1200')).toEqual([expect.any(String), '', '1200', 'focus', 'Chemistry, organic', expect.any(String)]);

  const json = await exported('Export JSON');
  expect(json.name).toBe(`mossbright-study-history-${today}.json`);
  const history = JSON.parse(json.text) as { sessionCount: number; totalSeconds: number; sessions: Record<string, unknown>[] };
  expect(history.sessionCount).toBe(valid.length);
  expect(history.totalSeconds).toBe(totalSeconds);
  const fromJson = history.sessions.map((s) => [s.day, s.time ?? '', String(s.seconds), s.mode, s.subject, s.id]);
  expect(fromJson).toEqual(rows.map((r) => r.map((cell, i) => (i === 4 ? cell.replace(/^'(?=[=+\-@])/, '') : cell))));
});

test('the day list keeps rail, time, subject and length apart; the heat map fills its panel; pictures', async () => {
  await openStats();
  const day = panel(page, /^Today · /);
  await day.locator('.velmo-timeline-item').first().waitFor();
  expect(await main(page).locator('.velmo-stat-value').first().innerText()).toMatch(/^🔥 (1 day|(0|[2-9]|\d\d+) days)$/);
  for (const theme of THEMES) {
    await setTheme(page, theme);
    for (const [size, width, height] of [['', 1200, 800], ['narrow-', 700, 860]] as const) {
      await page.setViewportSize({ width, height });
      const layout = await day.locator('ol').evaluate((list) => {
        const rail = list.getBoundingClientRect().left + parseFloat(getComputedStyle(list, '::before').left) + 2;
        return Array.from(list.children, (item) => {
          const parts = Array.from(item.children, (c) => c.getBoundingClientRect());
          const dot = getComputedStyle(item, '::before');
          const dotRight = item.getBoundingClientRect().left + parseFloat(dot.left) + parseFloat(dot.width);
          return {
            clearOfRail: parts.every((r) => r.left >= rail + 8) && parts.every((r) => r.left >= dotRight + 4),
            stacked: parts.every((r, i) => i === 0 || r.top >= parts[i - 1]!.bottom - 0.5),
          };
        });
      });
      expect(layout.length).toBeGreaterThan(0);
      expect({ theme, width, layout }).toEqual({ theme, width, layout: layout.map(() => ({ clearOfRail: true, stacked: true })) });

      const heat = panel(page, /^Last 12 weeks/);
      const fill = await heat.evaluate((section) => {
        const grid = section.querySelector('.mb-heat')!;
        const cells = Array.from(grid.children, (c) => c.getBoundingClientRect());
        const box = section.getBoundingClientRect();
        const pad = parseFloat(getComputedStyle(section).paddingLeft) + parseFloat(getComputedStyle(section).paddingRight);
        const used = Math.max(...cells.map((c) => c.right)) - Math.min(...cells.map((c) => c.left));
        return { share: used / (box.width - pad), square: cells.every((c) => Math.abs(c.width - c.height) < 1) };
      });
      expect(fill.share, `${theme} ${width}`).toBeGreaterThan(0.95);
      expect(fill.square).toBe(true);

      await day.scrollIntoViewIfNeeded();
      await screenshot(page, `stats-${size}today-${theme}`);
      await heat.scrollIntoViewIfNeeded();
      await screenshot(page, `stats-${size}heat-${theme}`);
    }
  }
  await page.setViewportSize({ width: 1200, height: 800 });
  await setTheme(page, 'dark');
});

test('no serious accessibility problem; pictures at desktop and narrow widths', async () => {
  await page.getByRole('heading', { name: 'Today · 1h 55m' }).count();
  for (const theme of THEMES) {
    await setTheme(page, theme);
    for (const [size, width, height] of [['', 1200, 800], ['narrow-', 700, 860]] as const) {
      await page.setViewportSize({ width, height });
      expect(await axeProblems(page)).toEqual([]);
      await page.evaluate(() => document.querySelector('main')?.scrollTo(0, 0) ?? window.scrollTo(0, 0));
      await screenshot(page, `stats-${size}top-${theme}`);
      await page.evaluate(() => {
        document.querySelector('main')?.scrollTo(0, 1e6);
        window.scrollTo(0, 1e6);
      });
      await screenshot(page, `stats-${size}bottom-${theme}`);
    }
  }
  await page.setViewportSize({ width: 1200, height: 800 });
  await setTheme(page, 'dark');
  expect(errors).toEqual([]);
});
