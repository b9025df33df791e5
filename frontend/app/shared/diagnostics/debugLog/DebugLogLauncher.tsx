import { lazy, Suspense, useEffect, useState } from "react";
import { Button } from "../../ui/Button.tsx";
import { isCommandKey } from "../../ui/cn.ts";

const DebugLogDialog = lazy(() => import("./DebugLogDialog.tsx"));

export const DEBUG_LOGS = "Debug Logs";
const SECOND_KEY_WITHIN_MS = 1000;

/** Command+Shift+D, then L within a second, shows the debug log button for the page's life. */
export function DebugLogLauncher() {
  const [shown, setShown] = useState(false);
  const [open, setOpen] = useState(false);

  useEffect(() => {
    if (shown) return;
    let armedAt: number | null = null;
    const onKey = (event: KeyboardEvent) => {
      if (isCommandKey(event) && event.shiftKey && event.key.toLowerCase() === "d") {
        armedAt = performance.now();
        return;
      }
      if (armedAt !== null && event.key.toLowerCase() === "l") {
        if (performance.now() - armedAt <= SECOND_KEY_WITHIN_MS) setShown(true);
        armedAt = null;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shown]);

  if (!shown) return null;
  return (
    <>
      <Button className="debug-log-launcher" variant="secondary" onClick={() => setOpen(true)}>
        {DEBUG_LOGS}
      </Button>
      {open ? (
        <Suspense fallback={null}>
          <DebugLogDialog open={open} onOpenChange={setOpen} />
        </Suspense>
      ) : null}
    </>
  );
}
