import { describe, expect, test } from 'vitest';
import type { PlannerTask } from '../../cloud/tasks';
import { doneTasks, dueBadge, estimateFrom, matchingTasks, openTasks, renamedTitle } from './plannerLists';

const task = (id: string, extra: Partial<PlannerTask> = {}): PlannerTask => ({
  id, title: id, done: false, spentSeconds: 0, estMin: 0, due: '', createdAt: 0, ...extra,
});

// As the listener delivers them: newest first.
const TASKS = [
  task('Essay', { due: '2026-12-20' }),
  task('Flashcards'),
  task('Lab report', { due: '2026-12-18' }),
  task('Essay outline', { due: '2026-12-20', done: true }),
  task('Reading', { due: '2026-12-20' }),
  task('Old essay', { done: true }),
];
const ids = (list: PlannerTask[]) => list.map((t) => t.id);

describe('search and orders', () => {
  test.each([
    ['', ['Essay', 'Flashcards', 'Lab report', 'Essay outline', 'Reading', 'Old essay']],
    ['  ESSAY ', ['Essay', 'Essay outline', 'Old essay']],
    ['report', ['Lab report']],
    ['nothing like it', []],
  ])('search %j', (search, expected) => {
    expect(ids(matchingTasks(TASKS, search))).toEqual(expected);
  });

  test('"new" keeps the listener order; "due" puts earlier dates first, undated last, equal dates newest first', () => {
    expect(ids(openTasks(TASKS, 'new'))).toEqual(['Essay', 'Flashcards', 'Lab report', 'Reading']);
    expect(ids(openTasks(TASKS, 'due'))).toEqual(['Lab report', 'Essay', 'Reading', 'Flashcards']);
    expect(ids(doneTasks(TASKS))).toEqual(['Essay outline', 'Old essay']);
  });

  test('a search that matches only done tasks leaves the open list empty', () => {
    const matching = matchingTasks(TASKS, 'old');
    expect(openTasks(matching, 'new')).toEqual([]);
    expect(ids(doneTasks(matching))).toEqual(['Old essay']);
  });
});

describe('due badges', () => {
  test.each([
    ['yesterday', task('a', { due: '2026-12-14' }), { text: 'overdue 2026-12-14', tone: 'error' }],
    ['today', task('a', { due: '2026-12-15' }), { text: 'due today ', tone: 'warning' }],
    ['later', task('a', { due: '2027-01-02' }), { text: 'due 2027-01-02', tone: 'info' }],
    ['no date', task('a'), null],
    ['done, even when overdue', task('a', { due: '2026-12-01', done: true }), null],
  ])('%s', (_n, t, badge) => {
    expect(dueBadge(t, '2026-12-15')).toEqual(badge);
  });
});

describe('rename text', () => {
  test.each([
    ['text detail', 'New title', 'Old', 'New title'],
    ['object detail', { value: '  Spaced  ' }, 'Old', 'Spaced'],
    ['element text when the detail has none', { other: 1 }, 'Old', 'From element'],
    ['blanks write nothing', '   ', 'Old', null],
    ['the same title writes nothing', ' Old ', 'Old', null],
    ['100 characters are cut to 80', 'y'.repeat(100), 'Old', 'y'.repeat(80)],
  ])('%s', (_n, detail, current, expected) => {
    expect(renamedTitle(detail, 'From element', current)).toBe(expected);
  });
});

describe('estimate field', () => {
  test.each([
    ['', null], ['0', null], ['abc', null], ['-5', null], ['  ', null], ['25', 25], ['7.5', 7.5],
  ])('%j → %s', (raw, minutes) => {
    expect(estimateFrom(raw)).toBe(minutes);
  });
});
