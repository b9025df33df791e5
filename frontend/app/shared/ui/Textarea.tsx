import type { Ref, TextareaHTMLAttributes } from "react";
import { cn } from "./cn.ts";

export function Textarea({
  className,
  ...props
}: TextareaHTMLAttributes<HTMLTextAreaElement> & { ref?: Ref<HTMLTextAreaElement> }) {
  return <textarea className={cn("tw-input", "tw-textarea", className)} {...props} />;
}
