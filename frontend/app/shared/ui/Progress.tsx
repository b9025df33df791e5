import { Progress as ProgressPrimitive } from "radix-ui";
import { cn } from "./cn.ts";

export function Progress({ value, className, label }: { value: number; className?: string; label?: string }) {
  const clamped = Math.max(0, Math.min(100, value));
  return (
    <ProgressPrimitive.Root className={cn("tw-progress", className)} value={clamped} aria-label={label}>
      <ProgressPrimitive.Indicator className="tw-progress__bar" style={{ width: `${clamped}%` }} />
    </ProgressPrimitive.Root>
  );
}
