import type { InputHTMLAttributes } from "react";
import { Input } from "../../../shared/ui/Input.tsx";
import { Label } from "../../../shared/ui/Label.tsx";
import { PasswordInput } from "../../../shared/ui/PasswordInput.tsx";

interface FormFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "onChange" | "value"> {
  id: string;
  label: string;
  value: string;
  onValue: (value: string) => void;
}

/** One labelled field of the sign-in forms; password fields get the show toggle. */
export function FormField({ id, label, value, onValue, type = "text", ...rest }: FormFieldProps) {
  const common = { id, value, onChange: (e: React.ChangeEvent<HTMLInputElement>) => onValue(e.target.value), ...rest };
  return (
    <div className="auth-field">
      <Label htmlFor={id}>{label}</Label>
      {type === "password" ? <PasswordInput {...common} /> : <Input type={type} {...common} />}
    </div>
  );
}
