import { describe, expect, test } from 'vitest';
import { sessionFromDoc } from '../../cloud/sessionRecord';
import { at, session } from '../stats/testSessions';
import { parseCsv } from './testCsv';
import { csvCell, exportFileName, sessionsCsv, sessionsJson, type ExportedHistory } from './historyFiles';

describe('CSV cells', () => {
  test.each([
    ['plain text', 'Biology', 'Biology'],
    ['a number', 1500, '1500'],
    ['a comma', 'Maths, algebra', '"Maths, algebra"'],
    ['quotes are doubled', 'the "hard" part', '"the ""hard"" part"'],
    ['a line break', 'two\nlines', '"two\nlines"'],
    ['a formula', '=HYPERLINK("http://x","y")', '"\'=HYPERLINK(""http://x"",""y"")"'],
    ['a plus', '+1 page', "'+1 page"],
    ['a minus', '-cmd', "'-cmd"],
    ['an at sign', '@SUM(A1)', "'@SUM(A1)"],
    ['a leading tab', '\tx', "'\tx"],
    ['markup stays text', '<b>bold</b>', '<b>bold</b>'],
  ])('%s', (_n, value, cell) => {
    expect(csvCell(value)).toBe(cell);
  });
});

describe('the exported files', () => {
  const now = at(2026, 12, 16, 10);
  const sessions = [
    session('2026-12-02', 1500, { subject: 'Physics, waves', createdAt: Date.UTC(2026, 11, 2, 9) }),
    session('2026-11-30', 3600, { subject: '', mode: 'stopwatch', createdAt: null }),
    session('2026-12-02', 60, { subject: '=1+1', mode: 'pomodoro', createdAt: Date.UTC(2026, 11, 2, 8) }),
    session('2025-01-05', 600, { subject: 'Ünïcødé 📚', createdAt: Date.UTC(2025, 0, 5, 12) }),
  ];

  test('the CSV holds one row per session in time order, and its seconds sum to the total', () => {
    const text = sessionsCsv(sessions);
    expect(text.startsWith('\ufeffday,time,seconds,mode,subject,id\r\n')).toBe(true);
    const [header, ...rows] = parseCsv(text.slice(1));
    expect(header).toEqual(['day', 'time', 'seconds', 'mode', 'subject', 'id']);
    expect(rows.map((r) => r[0])).toEqual(['2025-01-05', '2026-11-30', '2026-12-02', '2026-12-02']);
    expect(rows[1]!).toEqual(['2026-11-30', '', '3600', 'stopwatch', '', sessions[1]!.id]);
    expect(rows[2]!).toEqual(['2026-12-02', '2026-12-02T08:00:00.000Z', '60', 'pomodoro', "'=1+1", sessions[2]!.id]);
    expect(rows[3]![4]).toBe('Physics, waves');
    expect(rows.reduce((sum, r) => sum + Number(r[2]), 0)).toBe(1500 + 3600 + 60 + 600);
  });

  test('the JSON reads back to the same rows as the CSV', () => {
    const history = JSON.parse(sessionsJson(sessions, now)) as ExportedHistory;
    expect(history.sessionCount).toBe(4);
    expect(history.totalSeconds).toBe(5760);
    expect(history.exportedAt).toBe(now.toISOString());
    const [, ...rows] = parseCsv(sessionsCsv(sessions).slice(1));
    const fromJson = history.sessions.map((s) => [s.day, s.time ?? '', String(s.seconds), s.mode, s.subject, s.id]);
    // the JSON keeps a subject as typed; the CSV only adds the apostrophe that disarms formulas
    const unarmed = rows.map((r) => r.map((cell, i) => (i === 4 ? cell.replace(/^'(?=[=+\-@\t\r])/, '') : cell)));
    expect(fromJson).toEqual(unarmed);
    expect(history.sessions.map((s) => s.subject)).toEqual(['Ünïcødé 📚', '', '=1+1', 'Physics, waves']);
  });

  test('documents that hold no usable session never reach the files', () => {
    const stored = [
      ['a', { seconds: 120, day: '2026-12-01', subject: 'Art' }],
      ['b', { seconds: 'lots', day: '2026-12-01' }],
      ['c', { seconds: 60, day: null }],
    ] as const;
    const usable = stored.map(([id, d]) => sessionFromDoc(id, d)).filter((s) => s !== null);
    const text = sessionsCsv(usable);
    expect(text).not.toContain('NaN');
    expect(parseCsv(text.slice(1))).toHaveLength(2);
    expect(JSON.parse(sessionsJson(usable, now)).totalSeconds).toBe(120);
  });

  test('an empty history still makes valid files', () => {
    expect(parseCsv(sessionsCsv([]).slice(1))).toEqual([['day', 'time', 'seconds', 'mode', 'subject', 'id']]);
    expect(JSON.parse(sessionsJson([], now))).toMatchObject({ sessionCount: 0, totalSeconds: 0, sessions: [] });
  });

  test('file names carry the local day of export', () => {
    expect(exportFileName('csv', at(2026, 1, 2, 0, 5))).toBe('mossbright-study-history-2026-01-02.csv');
    expect(exportFileName('json', at(2026, 12, 31, 23, 59))).toBe('mossbright-study-history-2026-12-31.json');
  });
});
