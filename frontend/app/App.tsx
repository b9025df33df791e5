import { Suspense } from "react";
import { RootLayout } from "./boot/RootLayout.tsx";
import { pageFor } from "./routes.tsx";
import { usePathname } from "./shared/routing/router.ts";

export function App() {
  const page = pageFor(usePathname());
  return (
    <RootLayout>
      <Suspense fallback={null}>{page}</Suspense>
    </RootLayout>
  );
}
