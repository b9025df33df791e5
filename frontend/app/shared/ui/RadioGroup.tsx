import type { ComponentProps } from "react";
import { RadioGroup as RadioPrimitive } from "radix-ui";
import { cn } from "./cn.ts";

export function RadioGroup({ className, ...props }: ComponentProps<typeof RadioPrimitive.Root>) {
  return <RadioPrimitive.Root className={cn("tw-radio-group", className)} {...props} />;
}

export function RadioGroupItem({ className, ...props }: ComponentProps<typeof RadioPrimitive.Item>) {
  return (
    <RadioPrimitive.Item className={cn("tw-radio", className)} {...props}>
      <RadioPrimitive.Indicator className="tw-radio__dot" />
    </RadioPrimitive.Item>
  );
}
