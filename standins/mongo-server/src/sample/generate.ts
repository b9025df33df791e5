import type { Catalog } from "../engine/catalog.js";
export function loadSample(_catalog: Catalog): void {}
