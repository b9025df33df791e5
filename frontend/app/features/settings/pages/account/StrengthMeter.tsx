import { passwordStrength } from "./passwordRules.ts";

export function StrengthMeter({ password }: { password: string }) {
  const strength = passwordStrength(password);
  if (!strength) return null;
  return (
    <div className="tw-strength" data-level={strength.level}>
      <div className="tw-strength__bars" aria-hidden="true">
        {[1, 2, 3].map((bar) => (
          <span key={bar} className={bar <= strength.level ? `tw-strength__bar tw-strength__bar--${strength.level}` : "tw-strength__bar"} />
        ))}
      </div>
      <p>{`Strength: ${strength.label}. ${strength.hint}`}</p>
    </div>
  );
}
