import type { ReactNode } from "react";

export function Callout({ tone, title, children, action }: { tone: "danger" | "warning" | "info"; title?: string; children: ReactNode; action?: ReactNode }) {
  return (
    <div className={`tw-callout tw-callout--${tone}`} role={tone === "danger" ? "alert" : "note"}>
      {title ? <strong>{title}</strong> : null}
      <div>{children}</div>
      {action}
    </div>
  );
}
