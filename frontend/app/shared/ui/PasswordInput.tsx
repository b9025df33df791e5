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
        <EyeIcon crossed={visible} />
      </Button>
    </span>
  );
}

// An eye, struck through while the text is shown (the toggle then hides it).
function EyeIcon({ crossed }: { crossed: boolean }) {
  return (
    <svg aria-hidden="true" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
      <path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
      {crossed ? <path d="M4 4l16 16" /> : null}
    </svg>
  );
}
