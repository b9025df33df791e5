import { useEffect } from "react";
import { isDesktopApp } from "../services/native/index.ts";
import { backendStatusService } from "../services/backendStatusService.ts";

// Starts listening to the backend supervisor once; renders nothing.
export function BackendStatusInit() {
  useEffect(() => {
    if (isDesktopApp()) void backendStatusService.initialize().catch(() => {});
  }, []);
  return null;
}
