import { useState, type ReactNode } from 'react';
import {
  KitCalendar,
  KitCodeInput,
  KitColorPicker,
  KitCopyButton,
  KitCounter,
  KitDatePicker,
  KitNumberInput,
  KitSearchField,
  KitTimePicker,
} from '../pixel/kit';

const SWATCHES = ['#7be0ad', '#6cc6ff', '#ffd166', '#ff7a90', '#c4a3ff', '#ffa94d'];

/** Keeps every value a wrapper reported, so a test can also see what was not reported. */
function useReports() {
  const [reports, setReports] = useState<string[]>([]);
  return [reports, (v: string) => setReports((r) => [...r, v])] as const;
}

function Demo({ name, reports, children }: { name: string; reports: string[]; children: ReactNode }) {
  return (
    <div className="mb-panel velmo-stack" data-testid={`demo-${name}`}>
      <h3 className="mb-h">{name}</h3>
      {children}
      <p className="velmo-caption">
        Reported: <output data-testid={`out-${name}`}>{JSON.stringify(reports)}</output>
      </p>
    </div>
  );
}

/** Every input wrapper with what it has reported so far. */
export function WrapperSection() {
  const [calendar, onCalendar] = useReports();
  const [code, onCode] = useReports();
  const [color, onColor] = useReports();
  const [date, onDate] = useReports();
  const [time, onTime] = useReports();
  const [num, onNum] = useReports();
  const [search, setSearch] = useState('');
  const [day, setDay] = useState('2026-03-09');
  const [goal, setGoal] = useState(120);
  return (
    <section id="wrappers" className="velmo-stack velmo-gap-3" aria-label="Input wrappers" style={{ marginTop: 22 }}>
      <h2 className="mb-h">Input wrappers</h2>
      <div className="mb-grid mb-cols-3">
        <Demo name="calendar" reports={calendar}>
          <KitCalendar
            value={day}
            max="2026-03-20"
            onChange={(d) => {
              setDay(d);
              onCalendar(d);
            }}
          />
        </Demo>
        <Demo name="code" reports={code}>
          <KitCodeInput length={6} onChange={onCode} />
        </Demo>
        <Demo name="color" reports={color}>
          <KitColorPicker value="#7be0ad" swatches={SWATCHES} onChange={onColor} />
        </Demo>
        <Demo name="date" reports={date}>
          <KitDatePicker min="2026-01-01" onChange={onDate} />
        </Demo>
        <Demo name="time" reports={time}>
          <KitTimePicker value="21:00" step={15} onChange={onTime} />
        </Demo>
        <Demo name="number" reports={num}>
          <KitNumberInput
            value={goal}
            min={10}
            max={960}
            step={10}
            label="Daily goal (minutes)"
            onChange={(raw) => {
              onNum(raw);
              const n = parseInt(raw, 10);
              setGoal(!n ? 120 : Math.min(960, Math.max(10, n)));
            }}
          />
        </Demo>
        <Demo name="search" reports={[search]}>
          <KitSearchField value={search} onChange={setSearch} placeholder="Search friends" />
        </Demo>
        <Demo name="copy" reports={[]}>
          <div className="velmo-row">
            <span className="mb-code">K7QX2M</span>
            <KitCopyButton text="K7QX2M" />
          </div>
        </Demo>
        <Demo name="counter" reports={[]}>
          <KitCounter>
            <input className="velmo-input" maxLength={40} placeholder="Subject (e.g. Calculus)" aria-label="Subject" />
          </KitCounter>
        </Demo>
      </div>
    </section>
  );
}
