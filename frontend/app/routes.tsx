// The page of each route; each loads only when shown.
import { lazy, type ReactElement } from "react";

const DashboardPage = lazy(() => import("./dashboard/DashboardPage.tsx"));
const DataSourcesPage = lazy(() => import("./data-sources/DataSourcesPage.tsx"));
const HomePage = lazy(() => import("./home/HomePage.tsx"));
const AuthPage = lazy(() => import("./auth/AuthPage.tsx"));
const CallbackPage = lazy(() => import("./auth/oauth/callback/CallbackPage.tsx"));
const RegisterPage = lazy(() => import("./auth/oauth/register/RegisterPage.tsx"));
const LinkPage = lazy(() => import("./auth/oauth/link/LinkPage.tsx"));
const TwoFactorPage = lazy(() => import("./auth/oauth/2fa/TwoFactorPage.tsx"));
const OpenAppPage = lazy(() => import("./auth/open-app/OpenAppPage.tsx"));
const ResetPasswordPage = lazy(() => import("./reset-password/ResetPasswordPage.tsx"));
const PasswordPromptPage = lazy(() => import("./password-prompt/PasswordPromptPage.tsx"));
const ShellParserTestPage = lazy(() => import("./test/ShellParserTestPage.tsx"));

export const START_ROUTE = "/dashboard";

const pages: Record<string, ReactElement> = {
  "/dashboard": <DashboardPage />,
  "/data-sources": <DataSourcesPage />,
  "/home": <HomePage />,
  "/auth": <AuthPage />,
  "/auth/oauth/callback": <CallbackPage />,
  "/auth/oauth/register": <RegisterPage />,
  "/auth/oauth/link": <LinkPage />,
  "/auth/oauth/2fa": <TwoFactorPage />,
  "/auth/open-app": <OpenAppPage />,
  "/reset-password": <ResetPasswordPage />,
  "/password-prompt": <PasswordPromptPage />,
  "/test": <ShellParserTestPage />,
};

/** The page for a path; unknown paths show the start route, as the shell serves them the start page. */
export function pageFor(path: string): ReactElement {
  return pages[path] ?? (pages[START_ROUTE] as ReactElement);
}
