/**
 * The cloud's id of a connection. Local ids of cloud connections are a prefix, "_" and the
 * cloud id; only the second "_"-separated part is kept, which is sound because cloud ids never
 * hold "_". An id without "_" is already the cloud's.
 */
export function toCloudConnectionId(id: string): string {
  if (!id.includes("_")) return id;
  return id.split("_")[1] ?? id;
}
