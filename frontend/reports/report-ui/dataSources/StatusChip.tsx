import { statusTone } from "./dataSourceRules.ts";

const TONES = {
  green: { background: "#dcfce7", color: "#166534" },
  amber: { background: "#fef3c7", color: "#92400e" },
  blue: { background: "#dbeafe", color: "#1e40af" },
  red: { background: "#fee2e2", color: "#991b1b" },
} as const;

export function StatusChip({ status }: { status: string | undefined }) {
  return (
    <span className="ds-status-chip" data-status={status ?? "unknown"} style={{ ...TONES[statusTone(status)], borderRadius: 8, padding: "0 6px", fontSize: 11 }}>
      {status ?? "unknown"}
    </span>
  );
}
