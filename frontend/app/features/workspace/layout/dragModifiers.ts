import type { Modifier } from "@dnd-kit/core";

/** Tabs move along the strip only. */
export const restrictToHorizontalAxis: Modifier = ({ transform }) => ({ ...transform, y: 0 });
