// The backend's paged lists may end with a metadata item {_metadata: {hasNext, nextSkip}}.
export interface ListPage<T> {
  entries: T[];
  hasNext: boolean;
  nextSkip: number;
}

interface MetadataItem {
  _metadata?: { hasNext?: unknown; nextSkip?: unknown };
}

const isMetadata = (item: unknown): item is MetadataItem =>
  typeof item === "object" && item !== null && "_metadata" in item;

export function readListPage<T>(reply: unknown, skip: number, pageSize: number): ListPage<T> {
  const items = Array.isArray(reply) ? [...reply] : [];
  const last = items.at(-1);
  if (isMetadata(last)) {
    items.pop();
    const meta = last._metadata ?? {};
    return {
      entries: items as T[],
      hasNext: items.length > 0 && meta.hasNext === true,
      nextSkip: typeof meta.nextSkip === "number" ? meta.nextSkip : skip + pageSize,
    };
  }
  return { entries: items as T[], hasNext: items.length > 0 && items.length === pageSize, nextSkip: skip + pageSize };
}
