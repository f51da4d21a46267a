import { describe, expect, it } from 'vitest';
import { messageMoment, messageTime } from './messageTime';

// Local moments, so the day boundaries are the machine's own.
const at = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo - 1, d, h, mi).getTime();
const now = at(2025, 3, 14, 9, 30);

describe('messageTime', () => {
  it.each([
    ['today, 24-hour locale', at(2025, 3, 14, 0, 5), 'en-GB', '00:05'],
    ['today, 12-hour locale', at(2025, 3, 14, 21, 7), 'en-US', '9:07 PM'],
    ['yesterday late at night', at(2025, 3, 13, 23, 59), 'en-GB', '13 Mar, 23:59'],
    ['earlier this year', at(2025, 1, 2, 8, 0), 'de-DE', '2. Jan., 08:00'],
    ['an earlier year', at(2024, 12, 31, 18, 45), 'en-US', 'Dec 31, 2024, 6:45 PM'],
  ])('%s', (_, createdAt, locale, expected) => {
    // Intl may use a narrow no-break space before AM/PM; compare with plain blanks.
    expect(messageTime(createdAt, now, locale).replace(/\s/g, ' ')).toBe(expected);
  });

  it('says nothing for a message without a moment', () => {
    expect(messageTime(0, now, 'en-GB')).toBe('');
    expect(messageTime(Number.NaN, now, 'en-GB')).toBe('');
    expect(messageMoment(0, 'en-GB')).toBe('');
  });

  it('gives the full moment for the tooltip', () => {
    expect(messageMoment(at(2025, 3, 13, 23, 59), 'en-GB')).toBe('Thursday, 13 March 2025 at 23:59');
  });
});
