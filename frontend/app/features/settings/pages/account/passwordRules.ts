// The password dialog's checks and the strength meter (also used by the app-lock form).
export const PASSWORD_MIN = 8;
export const PASSWORD_MAX = 128;

export const PASSWORD_TEXTS = {
  currentEmpty: "Enter your current password.",
  tooShort: "Use at least 8 characters.",
  tooLong: "Use 128 characters or fewer.",
  unchanged: "Choose a password different from your current one.",
  confirmEmpty: "Re-enter the new password.",
  mismatch: "The passwords don’t match.",
  notYet: "Doesn’t match the new password yet.",
} as const;

export interface PasswordDraft {
  current: string;
  next: string;
  confirm: string;
}
export type PasswordErrors = Partial<Record<keyof PasswordDraft, string>>;

export function checkPasswordChange({ current, next, confirm }: PasswordDraft): PasswordErrors {
  const errors: PasswordErrors = {};
  if (current === "") errors.current = PASSWORD_TEXTS.currentEmpty;
  if (next.length < PASSWORD_MIN) errors.next = PASSWORD_TEXTS.tooShort;
  else if (next.length > PASSWORD_MAX) errors.next = PASSWORD_TEXTS.tooLong;
  else if (next === current) errors.next = PASSWORD_TEXTS.unchanged;
  if (confirm === "") errors.confirm = PASSWORD_TEXTS.confirmEmpty;
  else if (confirm !== next) errors.confirm = PASSWORD_TEXTS.mismatch;
  return errors;
}

export interface Strength {
  level: 0 | 1 | 2 | 3;
  label: string;
  hint: string;
}

export function passwordStrength(text: string): Strength | null {
  if (text === "") return null;
  if (text.length < PASSWORD_MIN) return { level: 0, label: "Too short", hint: "Use at least 8 characters." };
  const classes = [/[a-z]/, /[A-Z]/, /[0-9]/, /[^a-zA-Z0-9]/].filter((pattern) => pattern.test(text)).length;
  const score = classes + (text.length >= 12 ? 1 : 0) + (text.length >= 16 ? 1 : 0);
  if (score <= 2) return { level: 1, label: "Weak", hint: "Make it longer or mix in numbers and symbols." };
  if (score === 3) return { level: 2, label: "Fair", hint: "A few more characters would make it stronger." };
  return { level: 3, label: "Strong", hint: "Good choice." };
}
