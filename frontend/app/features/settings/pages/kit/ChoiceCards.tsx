import { CheckIcon } from "../../../../shared/ui/icons.tsx";
export interface Choice<T extends string> {
  value: T;
  label: string;
  description: string;
}

/** Selectable cards as one radio group. */
export function ChoiceCards<T extends string>({ label, choices, value, onChange }: { label: string; choices: Choice<T>[]; value: T; onChange: (value: T) => void }) {
  return (
    <div role="radiogroup" aria-label={label} className={`tw-choice-cards tw-choice-cards--${choices.length}`}>
      {choices.map((choice) => (
        <button
          key={choice.value}
          type="button"
          role="radio"
          aria-checked={choice.value === value}
          className="tw-choice-card"
          onClick={() => onChange(choice.value)}
        >
          <span className="tw-choice-card__label">{choice.label}</span>
          <span className="tw-choice-card__description">{choice.description}</span>
          {choice.value === value ? <CheckIcon /> : null}
        </button>
      ))}
    </div>
  );
}
