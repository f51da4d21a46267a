/** A row of glass chips, one per choice, the chosen one pressed; all locked together. */
export function ChoiceChips<T extends string | number>(props: {
  label: string;
  choices: readonly T[];
  chosen: T;
  text: (choice: T) => string;
  disabled: boolean;
  onChoose: (choice: T) => void;
  className: string;
}) {
  return (
    <div className={props.className} role="group" aria-label={props.label}>
      {props.choices.map((choice) => (
        <button
          key={choice}
          type="button"
          className="velmo-glass-chip"
          aria-pressed={choice === props.chosen}
          disabled={props.disabled}
          onClick={() => props.onChoose(choice)}
        >
          {props.text(choice)}
        </button>
      ))}
    </div>
  );
}
