import { DEFAULT_TAB_ICON } from "../../../state/tabsStore.ts";

export const ACTIVE_DEFAULT_TAB_ICON = "/code-line.svg";

/** The icon a tab shows: the "-line" variant while it is active. */
export function tabIconFor(icon: string | undefined, active: boolean): string {
  if (!icon) return active ? ACTIVE_DEFAULT_TAB_ICON : DEFAULT_TAB_ICON;
  return active && icon.endsWith(".svg") ? `${icon.slice(0, -".svg".length)}-line.svg` : icon;
}
