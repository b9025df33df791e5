import { useEffect, useMemo, useState } from "react";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { useMongoRbacStore } from "../stores/mongoRbacStore.ts";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../../shared/ui/Tabs.tsx";
import type { TabViewProps } from "../../../state/tabViews.ts";
import { RolesPanel } from "./RolesPanel.tsx";
import { UsersPanel } from "./UsersPanel.tsx";
import { RBAC_TEXTS, connectionLine } from "./rbacTexts.ts";
import "./mongoRbac.css";

export const ADMIN_DATABASE = "admin";
type Section = "roles" | "users";

export default function MongoRbacView({ tab }: TabViewProps) {
  const { id: tabId, connectionId } = tab;
  const connections = useConnectionStore((s) => s.selectedConnections);
  const connection = connections.find((c) => c.id === connectionId);
  const [database, setDatabase] = useState(tab.database || ADMIN_DATABASE);
  const [section, setSection] = useState<Section>("roles");
  const databaseNames = useMemo(() => (connection?.databases ?? []).map((d) => d.name), [connection?.databases]);

  useEffect(() => {
    useMongoRbacStore.getState().initializeTabData(tabId);
    return () => useMongoRbacStore.getState().cleanupTab(tabId);
  }, [tabId]);

  useEffect(() => {
    useMongoRbacStore.getState().setAvailableDatabases(databaseNames);
  }, [databaseNames]);

  const connected = !!connection;
  useEffect(() => {
    if (connected) useMongoRbacStore.getState().setContext(connectionId, database, tabId);
  }, [connected, connectionId, database, tabId]);

  if (!connection) {
    return (
      <div className="tw-rbac tw-rbac--centered" data-testid="mongodb-rbac-view">
        <p>{connections.length === 0 ? RBAC_TEXTS.noConnections : RBAC_TEXTS.connectionNotFound}</p>
      </div>
    );
  }

  const choices = databaseNames.filter((name) => name !== ADMIN_DATABASE);
  return (
    <div className="tw-rbac" data-testid="mongodb-rbac-view">
      <header className="tw-rbac__header">
        <h2>{RBAC_TEXTS.heading}</h2>
        <p>{connectionLine(connection.name)}</p>
        <label className="tw-rbac__context">
          {RBAC_TEXTS.databaseContext}
          <select
            aria-label={RBAC_TEXTS.databaseContext}
            value={database}
            onChange={(e) => {
              useMongoRbacStore.getState().clearError(tabId);
              setDatabase(e.target.value);
            }}
          >
            <option value={ADMIN_DATABASE}>{RBAC_TEXTS.adminContext}</option>
            {[...(database !== ADMIN_DATABASE && !choices.includes(database) ? [database] : []), ...choices].map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </label>
      </header>
      <Tabs value={section} onValueChange={(value) => setSection(value as Section)}>
        <TabsList>
          <TabsTrigger value="roles">{RBAC_TEXTS.rolesTab}</TabsTrigger>
          <TabsTrigger value="users">{RBAC_TEXTS.usersTab}</TabsTrigger>
        </TabsList>
        <TabsContent value="roles" forceMount hidden={section !== "roles"}>
          <RolesPanel tabId={tabId} active={section === "roles"} />
        </TabsContent>
        <TabsContent value="users" forceMount hidden={section !== "users"}>
          <UsersPanel tabId={tabId} active={section === "users"} />
        </TabsContent>
      </Tabs>
    </div>
  );
}
