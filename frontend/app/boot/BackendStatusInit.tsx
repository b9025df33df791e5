import { useEffect } from "react";
import { isDesktopApp } from "../shared/native/index.ts";
import { backendStatusService } from "../state/backendStatusService.ts";

// Starts listening to the backend supervisor once; renders nothing.
export function BackendStatusInit() {
  useEffect(() => {
    if (isDesktopApp()) void backendStatusService.initialize().catch(() => {});
  }, []);
  return null;
}
