// The port the start-up gate polls for.
import { getPort } from "../../services/native/index.ts";

export function getBackendPort(): Promise<number> {
  return getPort();
}
