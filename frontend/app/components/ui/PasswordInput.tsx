import { useState, type InputHTMLAttributes, type Ref } from "react";
import { Button } from "./Button.tsx";
import { cn } from "./cn.ts";

export const SHOW_PASSWORD = "Show password";
export const HIDE_PASSWORD = "Hide password";

export interface PasswordInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "type"> {
  ref?: Ref<HTMLInputElement>;
}

/** A password field whose text can be shown; the toggle is disabled with the field. */
export function PasswordInput({ className, disabled, ...props }: PasswordInputProps) {
  const [visible, setVisible] = useState(false);
  return (
    <span className="tw-password">
      <input
        {...props}
        disabled={disabled}
        type={visible ? "text" : "password"}
        className={cn("tw-input", "tw-password__input", className)}
      />
      <Button
        variant="ghost"
        size="icon"
        className="tw-password__toggle"
        aria-label={visible ? HIDE_PASSWORD : SHOW_PASSWORD}
        aria-pressed={visible}
        disabled={disabled}
        onClick={() => setVisible((v) => !v)}
      >
        <span aria-hidden="true">{visible ? "◉" : "○"}</span>
      </Button>
    </span>
  );
}
