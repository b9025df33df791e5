import { useEffect } from "react";
import { WithAuth } from "../components/boot/WithAuth.tsx";
import { useSignInNoticeToasts } from "../components/auth/useSignInNoticeToasts.ts";
import { MainLayout } from "../components/workspace/MainLayout.tsx";
import { ExportDialogs } from "../components/exportDialogs/ExportDialogs.tsx";
import "../components/aggregationView/register.ts";
import "../components/collectionView/register.ts";
import "../components/indexes/register.ts";
import "../components/import/register.ts";
import "../components/mongoRbac/register.ts";
import "../components/schemaAnalyzer/register.ts";
import "../components/teams/register.ts";
import "../components/reports/register.ts";
import "../components/shellEditor/register.ts";
import "../components/sqlEditor/register.ts";
import { installShellDisconnectAtUnload } from "../stores/tabsStore.ts";

function Dashboard() {
  useSignInNoticeToasts();
  useEffect(() => installShellDisconnectAtUnload(), []);
  return (
    <main className="dashboard" data-testid="dashboard-page">
      <MainLayout />
      <ExportDialogs />
    </main>
  );
}

export default WithAuth(Dashboard);
