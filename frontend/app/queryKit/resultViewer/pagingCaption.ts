// The caption under a page of documents, shared by the data views.
export const PAGING_CAPTION_TEXTS = {
  noDocumentsZero: "No documents (0 total)",
  noDocumentsCaption: "No documents",
} as const;

export function paginationCaption(rows: number, page: number, pageSize: number, metadata: { totalCount?: number; position?: string }): string {
  if (rows === 0) return metadata.totalCount === 0 ? PAGING_CAPTION_TEXTS.noDocumentsZero : PAGING_CAPTION_TEXTS.noDocumentsCaption;
  const first = (page - 1) * pageSize + 1;
  const last = first - 1 + rows;
  if (typeof metadata.totalCount === "number" && metadata.position === "end") return `Documents ${first} to ${last} of ${metadata.totalCount}`;
  return `Documents ${first} to ${last}`;
}
