import type { HTMLAttributes } from "react";
import { cn } from "./cn.ts";

type DivProps = HTMLAttributes<HTMLDivElement>;

export function Card({ className, ...props }: DivProps) {
  return <div className={cn("tw-card", className)} {...props} />;
}

export function CardHeader({ className, ...props }: DivProps) {
  return <div className={cn("tw-card__header", className)} {...props} />;
}

export function CardTitle({ className, ...props }: HTMLAttributes<HTMLHeadingElement>) {
  return <h3 className={cn("tw-card__title", className)} {...props} />;
}

export function CardContent({ className, ...props }: DivProps) {
  return <div className={cn("tw-card__content", className)} {...props} />;
}
