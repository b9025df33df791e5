import { cn } from "./cn.ts";

export type SpinnerSize = "xs" | "sm" | "md" | "lg" | "xl";
export type SpinnerVariant = "default" | "muted" | "white" | "success" | "destructive";

export const SPINNER_PIXELS: Record<SpinnerSize, number> = { xs: 12, sm: 16, md: 20, lg: 24, xl: 32 };
export const SPINNER_LABEL = "Loading...";

export interface SpinnerProps {
  size?: SpinnerSize;
  variant?: SpinnerVariant;
  label?: string;
  className?: string;
}

export function Spinner({ size = "md", variant = "default", label = SPINNER_LABEL, className }: SpinnerProps) {
  const px = SPINNER_PIXELS[size];
  return (
    <span role="status" aria-label={label} className={cn("tw-spinner", `tw-spinner--${variant}`, className)}>
      <span className="tw-spinner__ring" aria-hidden="true" style={{ width: px, height: px }} />
    </span>
  );
}
