import type { ComponentProps } from "react";
import { Switch as SwitchPrimitive } from "radix-ui";
import { cn } from "./cn.ts";

export function Switch({ className, ...props }: ComponentProps<typeof SwitchPrimitive.Root>) {
  return (
    <SwitchPrimitive.Root className={cn("tw-switch", className)} {...props}>
      <SwitchPrimitive.Thumb className="tw-switch__thumb" />
    </SwitchPrimitive.Root>
  );
}
