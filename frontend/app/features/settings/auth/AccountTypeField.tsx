import { Label } from "../../../shared/ui/Label.tsx";
import { RadioGroup, RadioGroupItem } from "../../../shared/ui/RadioGroup.tsx";

export type AccountType = "individual" | "organization";

export const ACCOUNT_TYPE_TEXTS = { label: "Account Type", individual: "Individual", organization: "Organization" } as const;

/** The "Individual" / "Organization" choice of the registration forms. */
export function AccountTypeField({ idPrefix, value, onValue }: { idPrefix: string; value: AccountType; onValue: (value: AccountType) => void }) {
  return (
    <div className="auth-field">
      <Label id={`${idPrefix}-type`}>{ACCOUNT_TYPE_TEXTS.label}</Label>
      <RadioGroup aria-labelledby={`${idPrefix}-type`} value={value} onValueChange={(v) => onValue(v === "organization" ? "organization" : "individual")}>
        {(["individual", "organization"] as const).map((kind) => (
          <span className="auth-radio" key={kind}>
            <RadioGroupItem value={kind} id={`${idPrefix}-${kind}`} />
            <Label htmlFor={`${idPrefix}-${kind}`}>{ACCOUNT_TYPE_TEXTS[kind]}</Label>
          </span>
        ))}
      </RadioGroup>
    </div>
  );
}
