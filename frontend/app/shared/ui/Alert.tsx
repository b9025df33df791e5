import type { HTMLAttributes } from "react";
import { cn } from "./cn.ts";

export function Alert({
  variant = "default",
  className,
  ...props
}: HTMLAttributes<HTMLDivElement> & { variant?: "default" | "destructive" }) {
  return <div role="alert" className={cn("tw-alert", `tw-alert--${variant}`, className)} {...props} />;
}
