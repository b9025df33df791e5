export type PillTone = "success" | "neutral" | "warning" | "danger" | "info";

export function Pill({ tone = "neutral", children }: { tone?: PillTone; children: string }) {
  return <span className={`tw-pill tw-pill--${tone}`}>{children}</span>;
}
