import { useMemo } from "react";
import { LEGACY_REVISION_KEY } from "./reportDocument.ts";

// A data source's colour follows from its id alone, so it is the same on every load and for every user.
export interface DataSourceColor {
  accent: string;
  bg: string;
  fg: string;
}

export const NEUTRAL_DATA_SOURCE_COLOR: DataSourceColor = { accent: "#64748b", bg: "rgba(100,116,139,0.12)", fg: "#475569" };

export const DATA_SOURCE_PALETTE: readonly DataSourceColor[] = [
  { accent: "#2563eb", bg: "rgba(37,99,235,0.12)", fg: "#1d4ed8" },
  { accent: "#059669", bg: "rgba(5,150,105,0.12)", fg: "#047857" },
  { accent: "#d97706", bg: "rgba(217,119,6,0.12)", fg: "#b45309" },
  { accent: "#7c3aed", bg: "rgba(124,58,237,0.12)", fg: "#6d28d9" },
  { accent: "#dc2626", bg: "rgba(220,38,38,0.12)", fg: "#b91c1c" },
  { accent: "#0891b2", bg: "rgba(8,145,178,0.12)", fg: "#0e7490" },
  { accent: "#db2777", bg: "rgba(219,39,119,0.12)", fg: "#be185d" },
  { accent: "#65a30d", bg: "rgba(101,163,13,0.12)", fg: "#4d7c0f" },
];

function fnv1a(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

export function getDataSourceColor(id: string | null | undefined): DataSourceColor {
  if (!id || id === LEGACY_REVISION_KEY) return NEUTRAL_DATA_SOURCE_COLOR;
  return DATA_SOURCE_PALETTE[fnv1a(id) % DATA_SOURCE_PALETTE.length]!;
}

export function useDataSourceColor(id: string | null | undefined): DataSourceColor {
  return useMemo(() => getDataSourceColor(id), [id]);
}
