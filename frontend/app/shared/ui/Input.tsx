import type { InputHTMLAttributes, Ref } from "react";
import { cn } from "./cn.ts";

export function Input({ className, ...props }: InputHTMLAttributes<HTMLInputElement> & { ref?: Ref<HTMLInputElement> }) {
  return <input className={cn("tw-input", className)} {...props} />;
}
