import { Suspense } from "react";
import { RootLayout } from "./components/boot/RootLayout.tsx";
import { pageFor } from "./routes.tsx";
import { usePathname } from "./services/routing/router.ts";

export function App() {
  const page = pageFor(usePathname());
  return (
    <RootLayout>
      <Suspense fallback={null}>{page}</Suspense>
    </RootLayout>
  );
}
