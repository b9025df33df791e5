// Settings both exports share. The native build points TARNWICK_FRONTEND_OUT
// at a directory inside its own build tree so that several build trees never
// write one output directory at the same time; by hand the export goes to
// frontend/out.
import { resolve } from "node:path";

export function exportDir(): string {
  const override = process.env.TARNWICK_FRONTEND_OUT;
  return override ? resolve(override) : resolve(import.meta.dirname, "..", "out");
}

export const sharedBuild = {
  // Everything is served from the executable itself: no inlined data URLs for
  // scripts, and stable directories the asset table keys on.
  assetsDir: "_app/static",
  assetsInlineLimit: 0,
  modulePreload: { polyfill: false },
  sourcemap: false,
  target: "es2022",
  reportCompressedSize: false,
} as const;
