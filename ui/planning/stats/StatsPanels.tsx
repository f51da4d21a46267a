// The panels of the statistics screen. Each takes figures already computed
// and draws them; memo keeps a panel still while the others change.
import { memo } from 'react';
import type { SessionRecord } from '../../cloud/sessionRecord';
import { PixelAvatar } from '../../pixel/avatar';
import { PixelIcon } from '../../pixel/icons';
import { KitCalendar, Panel } from '../../pixel/kit';
import { countText, durationText } from '../../base/time';
import type { AchievementStatus } from '../../timer/recording';
import { NO_SUBJECT, type HeatCell, type SubjectTotal, type WeekBar, type WeekChange } from './figures';

export const FigureCards = memo(function FigureCards({
  streak,
  change,
  totalSeconds,
  longestSession,
}: {
  streak: number;
  change: WeekChange;
  totalSeconds: number;
  longestSession: number;
}) {
  const rising = change.change !== null && change.change >= 0;
  return (
    <div className="mb-grid mb-cols-3 mb-stat-cards">
      <div className="mb-panel velmo-stat">
        <div className="velmo-stat-label">Streak</div>
        <div className="velmo-stat-value">{`🔥 ${countText(streak, 'day')}`}</div>
      </div>
      <div className="mb-panel velmo-stat">
        <div className="velmo-stat-label">This week</div>
        <div className="velmo-stat-value">{durationText(change.week)}</div>
        {change.change !== null && (
          <div className={`velmo-stat-delta ${rising ? 'up mb-rising' : 'down mb-falling'}`}>
            {rising ? '+' : ''}
            {change.change}% vs last week
          </div>
        )}
      </div>
      <div className="mb-panel velmo-stat">
        <div className="velmo-stat-label">Total time</div>
        <div className="velmo-stat-value">{durationText(totalSeconds)}</div>
        <div className="velmo-stat-delta mb-stat-note">Longest session {durationText(longestSession)}</div>
      </div>
    </div>
  );
});

export const WeekBarsPanel = memo(function WeekBarsPanel({ bars, week }: { bars: WeekBar[]; week: number }) {
  return (
    <Panel id="mb-week-h" title={`This week · ${durationText(week)}`}>
      <div className="mb-bars">
        {bars.map((b) => (
          <div key={b.day} className={`col${b.today ? ' today' : ''}`}>
            <div className="mb-bar-track">
              <div
                className={`bar${b.today ? ' today' : ''}`}
                style={{ height: `${b.heightPct}%`, opacity: b.seconds > 0 ? 1 : 0.25 }}
              />
              {b.seconds > 0 && (
                <span className="mb-bar-total" style={{ bottom: `${b.heightPct}%` }}>
                  {durationText(b.seconds)}
                </span>
              )}
            </div>
            <div className="mb-bar-label">
              {b.label}
              <span className="mb-sr">{b.seconds > 0 ? '' : ', 0m'}</span>
            </div>
          </div>
        ))}
      </div>
    </Panel>
  );
});

export const CharacterPanel = memo(function CharacterPanel({
  uid,
  level,
  pct,
}: {
  uid: string;
  level: number;
  pct: number;
}) {
  const filled = Math.round(pct * 100);
  return (
    <Panel id="mb-char-h" title="Your character" className="mb-character">
      <div className="mb-character-body">
        <PixelAvatar seed={uid} level={level} size={120} />
        <div className="mb-character-level">
          <div className="mb-character-lv">Lv {level}</div>
          <div
            className="mb-bar big gold"
            role="progressbar"
            aria-label="Progress to the next level"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={filled}
          >
            <div style={{ width: `${filled}%` }} />
          </div>
          <p className="velmo-small mb-muted">Glasses at 10 · headband at 25 · cap at 50 · crown at 75 · halo at 100</p>
        </div>
      </div>
    </Panel>
  );
});

export const PickDayPanel = memo(function PickDayPanel({
  picked,
  today,
  onPick,
}: {
  picked: string;
  today: string;
  onPick: (day: string) => void;
}) {
  return (
    <Panel id="mb-pick-h" title="Pick a day" className="mb-pick-day">
      <KitCalendar value={picked} max={today} onChange={onPick} />
    </Panel>
  );
});

const two = (n: number) => String(n).padStart(2, '0');

/** The local clock time of a moment, as HH:MM. */
export function clockOfDay(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

export const DayPanel = memo(function DayPanel({
  title,
  entries,
  loaded,
}: {
  title: string;
  entries: SessionRecord[];
  loaded: boolean;
}) {
  const total = entries.reduce((sum, s) => sum + s.seconds, 0);
  return (
    <Panel id="mb-day-h" title={`${title} · ${durationText(total)}`} className="mb-day">
      {entries.length > 0 ? (
        <ol className="velmo-timeline velmo-timeline-primary mb-day-list">
          {entries.map((s) => (
            <li key={s.id} className="velmo-timeline-item">
              <div className="velmo-timeline-time">{s.createdAt === null ? s.day : clockOfDay(s.createdAt)}</div>
              <div className="velmo-timeline-title">{s.subject || NO_SUBJECT}</div>
              <div className="velmo-small mb-muted">
                {durationText(s.seconds)}
                {s.mode ? ` · ${s.mode}` : ''}
              </div>
            </li>
          ))}
        </ol>
      ) : (
        <p className="mb-empty">{loaded ? 'No sessions on this day.' : 'Loading…'}</p>
      )}
    </Panel>
  );
});

/** A sentence that says what the heat map shows, for those who cannot see it. */
export function heatSummary(cells: readonly HeatCell[]): string {
  const studied = cells.filter((c) => c.seconds > 0);
  const total = studied.reduce((sum, c) => sum + c.seconds, 0);
  const best = studied.reduce<HeatCell | null>((b, c) => (b === null || c.seconds > b.seconds ? c : b), null);
  const first = cells[0]?.day ?? '';
  const last = cells[cells.length - 1]?.day ?? '';
  const head = `Study time per day from ${first} to ${last}: ${countText(studied.length, 'day')} with study, ${durationText(total)} in total.`;
  return best ? `${head} Busiest day ${best.day} with ${durationText(best.seconds)}.` : head;
}

export const HeatMapPanel = memo(function HeatMapPanel({ cells }: { cells: HeatCell[] }) {
  return (
    <Panel id="mb-heat-h" title="Last 12 weeks">
      <div className="mb-heat" role="img" aria-label={heatSummary(cells)}>
        {cells.map((c) => (
          <div
            key={c.day}
            className={`l${c.level}${c.future ? ' future' : ''}`}
            title={`${c.day}: ${durationText(c.seconds)}`}
            style={c.future ? { opacity: 0.2 } : undefined}
          />
        ))}
      </div>
      <div className="mb-heat-legend velmo-small mb-muted" aria-hidden="true">
        Less <span className="mb-heat-key l0" /> <span className="mb-heat-key l1" /> <span className="mb-heat-key l2" />{' '}
        <span className="mb-heat-key l3" /> <span className="mb-heat-key l4" /> More
      </div>
    </Panel>
  );
});

export const SubjectsPanel = memo(function SubjectsPanel({
  subjects,
  loaded,
}: {
  subjects: SubjectTotal[];
  loaded: boolean;
}) {
  const largest = subjects[0]?.seconds ?? 0;
  return (
    <Panel id="mb-subj-h" title="By subject">
      {subjects.length > 0 ? (
        <ul className="mb-list mb-subjects">
          {subjects.map((s) => (
            <li key={s.subject} className="mb-subject-row">
              <span className="mb-subject-name">{s.subject}</span>
              <div className="mb-bar" aria-hidden="true">
                <div style={{ width: `${largest > 0 ? (s.seconds / largest) * 100 : 0}%` }} />
              </div>
              <span className="mb-subject-time">{durationText(s.seconds)}</span>
            </li>
          ))}
        </ul>
      ) : (
        <p className="mb-empty">{loaded ? 'Finish a session to see your breakdown.' : 'Loading…'}</p>
      )}
    </Panel>
  );
});

export const AchievementsPanel = memo(function AchievementsPanel({ list }: { list: AchievementStatus[] }) {
  const done = list.filter((a) => a.done).length;
  return (
    <Panel id="mb-ach-h" title={`Achievements · ${done}/${list.length}`}>
      <ul className="mb-ach-grid">
        {list.map((a) => {
          const pct = a.goal > 0 ? Math.round((a.value / a.goal) * 100) : 0;
          return (
            <li key={a.id} className={`mb-ach${a.done ? ' done' : ''}`}>
              <span className="mb-ach-ic">
                <PixelIcon name={a.icon} size={22} />
              </span>
              <div className="grow">
                <b>{a.title}</b>
                <div className="velmo-small">{a.desc}</div>
                <div className="mb-bar" role="progressbar" aria-label={a.title} aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct}>
                  <div style={{ width: `${pct}%` }} />
                </div>
              </div>
              {a.done && (
                <span className="mb-ach-ok">
                  <PixelIcon name="check" size={18} title="Done" />
                </span>
              )}
            </li>
          );
        })}
      </ul>
    </Panel>
  );
});

export const RecentTable = memo(function RecentTable({ rows, loaded }: { rows: SessionRecord[]; loaded: boolean }) {
  return (
    <Panel id="mb-recent-h" title="Recent sessions">
      {rows.length > 0 ? (
        <div className="velmo-table-wrap">
          {/* The kit sorts the rows in place, so the table is built afresh when its rows change. */}
          <table key={`${rows.length}:${rows[0]?.id}`} className="velmo-table velmo-table-hover" data-velmo-sortable="">
            <thead>
              <tr>
                <th data-sort="date" scope="col">Day</th>
                <th data-sort="" scope="col">Subject</th>
                <th data-sort="number" scope="col">Time</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((s) => (
                <tr key={s.id}>
                  <td>{s.day}</td>
                  <td>{s.subject || NO_SUBJECT}</td>
                  <td data-sort-value={s.seconds}>{durationText(s.seconds)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      ) : (
        <p className="mb-empty">{loaded ? 'Your sessions will be listed here.' : 'Loading…'}</p>
      )}
    </Panel>
  );
});
