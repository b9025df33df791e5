import { useId } from "react";
import { sparklinePoints } from "./kpi.ts";

export const SPARKLINE_BAD_COLOR = "#e34948";
const WIDTH = 120;
const HEIGHT = 32;

export function Sparkline({ series, bad }: { series: readonly number[]; bad: boolean }) {
  const gradient = useId();
  const points = sparklinePoints(series, WIDTH, HEIGHT);
  if (points.length < 2) return null;
  const colour = bad ? SPARKLINE_BAD_COLOR : "var(--rb-primary)";
  const line = points.map((p) => `${p.x.toFixed(1)},${p.y.toFixed(1)}`).join(" ");
  return (
    <svg className="rb-sparkline" data-testid="kpi-sparkline" data-points={points.length} viewBox={`0 0 ${WIDTH} ${HEIGHT}`} preserveAspectRatio="none" aria-hidden="true">
      <defs>
        <linearGradient id={gradient} x1="0" x2="0" y1="0" y2="1">
          <stop offset="0%" stopColor={colour} stopOpacity={0.22} />
          <stop offset="100%" stopColor={colour} stopOpacity={0} />
        </linearGradient>
      </defs>
      <polygon points={`0,${HEIGHT} ${line} ${WIDTH},${HEIGHT}`} fill={`url(#${gradient})`} />
      <polyline points={line} fill="none" stroke={colour} strokeWidth={1.5} vectorEffect="non-scaling-stroke" />
    </svg>
  );
}
