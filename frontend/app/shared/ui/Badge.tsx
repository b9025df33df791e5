import type { HTMLAttributes } from "react";
import { cn } from "./cn.ts";

export type BadgeVariant = "default" | "secondary" | "destructive" | "outline" | "info" | "warning" | "success";

export function Badge({ variant = "default", className, ...props }: HTMLAttributes<HTMLSpanElement> & { variant?: BadgeVariant }) {
  return <span className={cn("tw-badge", `tw-badge--${variant}`, className)} {...props} />;
}
