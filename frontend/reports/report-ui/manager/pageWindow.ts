// The page buttons the report list offers: every page when there are at most five, else five
// around the current one, shifted inwards at either end so there are always five.
export const PAGE_BUTTONS = 5;

export function pageWindow(currentPage: number, totalPages: number): number[] {
  const total = Math.max(0, Math.floor(totalPages));
  if (total <= PAGE_BUTTONS) return Array.from({ length: total }, (_, i) => i + 1);
  const current = Math.min(total, Math.max(1, Math.floor(currentPage)));
  const first = Math.min(Math.max(1, current - 2), total - PAGE_BUTTONS + 1);
  return Array.from({ length: PAGE_BUTTONS }, (_, i) => first + i);
}
