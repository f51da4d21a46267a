import { useState } from 'react';
import { colorFromInput, dateFromInput, timeFromInput, timeProblem } from './formats';
import { useListenOnElement } from './listen';

/** The wrapper's inner input, read when one of its events arrives. */
function innerInput(wrap: HTMLElement | null): HTMLInputElement | null {
  return wrap?.querySelector('input') ?? null;
}

export interface KitColorPickerProps {
  value: string;
  swatches: readonly string[];
  onChange: (color: string) => void;
}

const COLOR_EVENTS = ['input', 'change', 'velmo:color-change'];

/** The kit's colour picker with swatches; passes on "#rrggbb" in lower case only. */
export function KitColorPicker({ value, swatches, onChange }: KitColorPickerProps) {
  const [wrap, setWrap] = useState<HTMLDivElement | null>(null);
  useListenOnElement(wrap, COLOR_EVENTS, () => {
    const color = colorFromInput(innerInput(wrap)?.value ?? '');
    if (color) onChange(color);
  });
  return (
    <div ref={setWrap} className="velmo-color" data-velmo-color="" data-swatches={swatches.join(',')}>
      <input type="color" defaultValue={value} aria-label="Accent color" />
    </div>
  );
}

export interface KitDatePickerProps {
  min?: string;
  placeholder?: string;
  onChange: (date: string) => void;
}

const DATE_EVENTS = ['velmo:datepicker-change', 'change', 'input'];

/** A text field the kit gives a date picker; passes on "" or YYYY-MM-DD. */
export function KitDatePicker({ min, placeholder = 'YYYY-MM-DD', onChange }: KitDatePickerProps) {
  const [wrap, setWrap] = useState<HTMLDivElement | null>(null);
  useListenOnElement(wrap, DATE_EVENTS, () => {
    const date = dateFromInput(innerInput(wrap)?.value ?? '');
    if (date !== null) onChange(date);
  });
  return (
    <div ref={setWrap} className="velmo-datepicker" data-velmo-datepicker="" data-min={min}>
      <input type="text" className="velmo-input" aria-label="Date" placeholder={placeholder} autoComplete="off" />
    </div>
  );
}

export interface KitTimePickerProps {
  /** "HH:MM" or ""; only read when first drawn. */
  value: string;
  step?: number;
  onChange: (time: string) => void;
  /** Told why the text is no time of the day (null once it is one again); nothing is passed on meanwhile. */
  onProblem?: (message: string | null) => void;
  /** Id of the element showing the current problem (none while there is none): the input's description. */
  problemId?: string;
}

const TIME_EVENTS = ['velmo:timepicker-change', 'change', 'input'];

/** A text field the kit gives a time list; passes on "" or a time of the day as HH:MM. */
export function KitTimePicker({ value, step = 5, onChange, onProblem, problemId }: KitTimePickerProps) {
  const [wrap, setWrap] = useState<HTMLDivElement | null>(null);
  useListenOnElement(wrap, TIME_EVENTS, (event) => {
    const text = innerInput(wrap)?.value ?? '';
    const time = timeFromInput(text);
    if (time !== null) onChange(time);
    onProblem?.(timeProblem(text, event.type !== 'input'));
  });
  return (
    <div ref={setWrap} className="velmo-timepicker" data-velmo-timepicker="" data-step={step}>
      <input
        type="text"
        className="velmo-input"
        placeholder="HH:MM"
        aria-label="Time"
        aria-describedby={problemId}
        aria-invalid={problemId ? true : undefined}
        defaultValue={value}
        autoComplete="off"
        inputMode="numeric"
      />
    </div>
  );
}
