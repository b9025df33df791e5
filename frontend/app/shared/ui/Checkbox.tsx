import type { ComponentProps } from "react";
import { Checkbox as CheckboxPrimitive } from "radix-ui";
import { cn } from "./cn.ts";

export function Checkbox({ className, ...props }: ComponentProps<typeof CheckboxPrimitive.Root>) {
  return (
    <CheckboxPrimitive.Root className={cn("tw-checkbox", className)} {...props}>
      <CheckboxPrimitive.Indicator className="tw-checkbox__mark">✓</CheckboxPrimitive.Indicator>
    </CheckboxPrimitive.Root>
  );
}
