import { useEffect } from "react";
import { WithAuth } from "../boot/WithAuth.tsx";
import { useSignInNoticeToasts } from "../features/settings/auth/useSignInNoticeToasts.ts";
import { MainLayout } from "../features/workspace/layout/MainLayout.tsx";
import { ExportDialogs } from "../features/transfer/exportDialogs/ExportDialogs.tsx";
import "../features/aggregation/aggregationView/register.ts";
import "../features/queries/collectionView/register.ts";
import "../features/schema/indexes/register.ts";
import "../features/transfer/import/register.ts";
import "../features/databaseUsers/view/register.ts";
import "../features/schema/schemaAnalyzer/register.ts";
import "../features/teams/views/register.ts";
import "../features/reportTabs/reportTab/register.ts";
import "../features/shell/editor/register.ts";
import "../features/sql/sqlEditor/register.ts";
import { installShellDisconnectAtUnload } from "../state/tabsStore.ts";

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
