import { useState } from 'react';
import { dayFromDetail } from './formats';
import { useListenOnElement } from './listen';
import { useKitUpgradeProbe } from './probe';

export interface KitCalendarProps {
  /** YYYY-MM-DD; the kit's calendar only reads it when first drawn. */
  value: string;
  max?: string;
  onChange: (day: string) => void;
}

const EVENTS = ['velmo:calendar-change'];

/** The kit's month calendar; a plain date input when the kit has not drawn it in time. */
export function KitCalendar({ value, max, onChange }: KitCalendarProps) {
  const [wrap, setWrap] = useState<HTMLDivElement | null>(null);
  const [firstValue] = useState(value);
  const upgraded = useKitUpgradeProbe(wrap);
  useListenOnElement(wrap, EVENTS, (event) => {
    const day = dayFromDetail((event as CustomEvent).detail);
    if (day) onChange(day);
  });

  if (upgraded === false) {
    return (
      <input
        type="date"
        className="velmo-input"
        value={value}
        max={max}
        onChange={(e) => {
          if (e.target.value) onChange(e.target.value);
        }}
      />
    );
  }
  return (
    <div
      ref={setWrap}
      className="velmo-calendar velmo-calendar-primary"
      data-velmo-calendar=""
      data-value={firstValue}
      data-week-start="1"
      data-max={max}
    />
  );
}
