import type { ComponentProps } from "react";
import { Checkbox as CheckboxPrimitive } from "radix-ui";
import { cn } from "./cn.ts";
import { CheckIcon } from "./icons.tsx";

export function Checkbox({ className, ...props }: ComponentProps<typeof CheckboxPrimitive.Root>) {
  return (
    <CheckboxPrimitive.Root className={cn("tw-checkbox", className)} {...props}>
      <CheckboxPrimitive.Indicator className="tw-checkbox__mark"><CheckIcon size={12} /></CheckboxPrimitive.Indicator>
    </CheckboxPrimitive.Root>
  );
}
