// The page of each route; each loads only when shown.
import { lazy, type ReactElement } from "react";

const DashboardPage = lazy(() => import("./dashboard/DashboardPage.tsx"));
const HomePage = lazy(() => import("./home/HomePage.tsx"));
const AuthPage = lazy(() => import("./auth/AuthPage.tsx"));

export const START_ROUTE = "/dashboard";

const pages: Record<string, ReactElement> = {
  "/dashboard": <DashboardPage />,
  "/home": <HomePage />,
  "/auth": <AuthPage />,
};

/** The page for a path; unknown paths show the start route, as the shell serves them the start page. */
export function pageFor(path: string): ReactElement {
  return pages[path] ?? (pages[START_ROUTE] as ReactElement);
}
