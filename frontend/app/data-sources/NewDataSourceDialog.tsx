import { useEffect, useRef, useState } from "react";
import { Button } from "../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../shared/ui/Dialog.tsx";
import { DataSourceWizardFlow } from "../features/dataSources/wizard/DataSourceWizardFlow.tsx";
import { mongoServiceClient } from "../shared/localBackend/index.ts";
import { namesOf, useConnectionStore } from "../state/connectionStore.ts";

export const NEW_DATA_SOURCE_TEXTS = {
  title: "New data source",
  text: "Generate from a MongoDB connection or upload a file (CSV, Parquet, or XLSX).",
  fromDatabase: "Generate from database",
  fromDatabaseText: "Use a saved MongoDB connection",
  upload: "Upload file",
  uploadText: "Works on web \u2014 max 100 MB",
  launcher: "Pick the connection and source type. The next step lets you refine the query, choose fields, and validate before generation.",
  connection: "Connection",
  selectConnection: "Select a connection",
  noConnections: "No saved connections",
  database: "Database",
  loadingDatabases: "Loading databases\u2026",
  databasesFailed: "Could not load databases. Check this connection and try again.",
  noDatabases: "No databases are available for this connection.",
  sourceType: "Source type",
  collectionType: "Collection (find query)",
  aggregationType: "Aggregation pipeline \u2014 use the \u201cSave as Data Source\u201d button on an Aggregation tab",
  shellType: "Shell snippet \u2014 use the \u201cSave as Data Source\u201d button on a Shell tab",
  collection: "Collection",
  loadingCollections: "Loading collections\u2026",
  collectionsFailed: "Could not load collections. Check access to this database and try again.",
  noCollections: "No collections are available in this database.",
  tryAgain: "Try again",
  continue: "Continue",
} as const;

type Listing = { state: "idle" | "loading" | "failed" } | { state: "loaded"; names: string[] };

export interface NewDataSourceDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onUpload: () => void;
  onStarted: (taskId: string, dataSourceId: string) => void;
}

/** Loads a list for the current choice; an answer that arrives after the choice changed is dropped. */
function useListing(load: (() => Promise<unknown>) | null, key: string): [Listing, () => void] {
  const [listing, setListing] = useState<Listing>({ state: "idle" });
  const [attempt, setAttempt] = useState(0);
  const run = useRef(0);
  useEffect(() => {
    const mine = ++run.current;
    if (!load) return;
    void Promise.resolve()
      .then(() => mine === run.current && setListing({ state: "loading" }))
      .then(load)
      .then(
        (reply) => mine === run.current && setListing({ state: "loaded", names: namesOf(reply) }),
        () => mine === run.current && setListing({ state: "failed" }),
      );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the key names the choice the loader serves
  }, [key, attempt]);
  return [load ? listing : { state: "idle" }, () => setAttempt((n) => n + 1)];
}

export function NewDataSourceDialog({ open, onOpenChange, onUpload, onStarted }: NewDataSourceDialogProps) {
  const T = NEW_DATA_SOURCE_TEXTS;
  const connections = useConnectionStore((state) => state.availableConnections);
  const [step, setStep] = useState<"choose" | "launch">("choose");
  const [connectionId, setConnectionId] = useState("");
  const [database, setDatabase] = useState("");
  const [collection, setCollection] = useState("");
  const [wizardOpen, setWizardOpen] = useState(false);
  const chosenConnection = connectionId || connections[0]?.id || "";
  const [databases, retryDatabases] = useListing(step === "launch" && chosenConnection ? () => mongoServiceClient.listDatabases(chosenConnection) : null, `${step}|${chosenConnection}`);
  const databaseNames = databases.state === "loaded" ? databases.names : [];
  const chosenDatabase = database || databaseNames[0] || "";
  const [collections, retryCollections] = useListing(
    chosenDatabase ? () => mongoServiceClient.listCollections(chosenConnection, chosenDatabase) : null,
    `${chosenConnection}|${chosenDatabase}`,
  );
  const collectionNames = collections.state === "loaded" ? collections.names : [];
  const ready = !!chosenConnection && databaseNames.includes(chosenDatabase) && collectionNames.includes(collection);

  const close = (next: boolean) => {
    if (!next) setStep("choose");
    onOpenChange(next);
  };

  return (
    <>
      <Dialog open={open && !wizardOpen} onOpenChange={close}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>{T.title}</DialogTitle>
            <DialogDescription>{step === "choose" ? T.text : T.launcher}</DialogDescription>
          </DialogHeader>
          {step === "choose" ? (
            <div data-testid="new-data-source-choose">
              <Button variant="outline" onClick={() => setStep("launch")}>
                <strong>{T.fromDatabase}</strong> <span>{T.fromDatabaseText}</span>
              </Button>
              <Button
                variant="outline"
                onClick={() => {
                  close(false);
                  onUpload();
                }}
              >
                <strong>{T.upload}</strong> <span>{T.uploadText}</span>
              </Button>
            </div>
          ) : (
            <div data-testid="new-data-source-launcher">
              <label>
                {T.connection}
                <select
                  value={chosenConnection}
                  onChange={(e) => {
                    setConnectionId(e.target.value);
                    setDatabase("");
                    setCollection("");
                  }}
                >
                  {connections.length === 0 ? <option value="">{T.noConnections}</option> : null}
                  {connections.map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))}
                </select>
              </label>
              <label>
                {T.database}
                {databases.state === "loading" ? <span>{T.loadingDatabases}</span> : null}
                <select
                  value={chosenDatabase}
                  disabled={databaseNames.length === 0}
                  onChange={(e) => {
                    setDatabase(e.target.value);
                    setCollection("");
                  }}
                >
                  {databaseNames.map((name) => (
                    <option key={name}>{name}</option>
                  ))}
                </select>
              </label>
              {databases.state === "failed" ? (
                <p role="alert">
                  {T.databasesFailed} <Button variant="link" onClick={retryDatabases}>{T.tryAgain}</Button>
                </p>
              ) : databases.state === "loaded" && databaseNames.length === 0 ? (
                <p>{T.noDatabases}</p>
              ) : null}
              <label>
                {T.sourceType}
                <select value="collection" onChange={() => undefined}>
                  <option value="collection">{T.collectionType}</option>
                  <option value="aggregation" disabled>
                    {T.aggregationType}
                  </option>
                  <option value="shell" disabled>
                    {T.shellType}
                  </option>
                </select>
              </label>
              <label>
                {T.collection}
                {collections.state === "loading" ? <span>{T.loadingCollections}</span> : null}
                <select value={collection} disabled={collectionNames.length === 0} onChange={(e) => setCollection(e.target.value)}>
                  <option value="" disabled>
                    {T.collection}
                  </option>
                  {collectionNames.map((name) => (
                    <option key={name}>{name}</option>
                  ))}
                </select>
              </label>
              {collections.state === "failed" ? (
                <p role="alert">
                  {T.collectionsFailed} <Button variant="link" onClick={retryCollections}>{T.tryAgain}</Button>
                </p>
              ) : collections.state === "loaded" && collectionNames.length === 0 ? (
                <p>{T.noCollections}</p>
              ) : null}
              <DialogFooter>
                <Button disabled={!ready} onClick={() => setWizardOpen(true)}>
                  {T.continue}
                </Button>
              </DialogFooter>
            </div>
          )}
        </DialogContent>
      </Dialog>
      {/* kept mounted once closed: a new source's attach prompt follows its generation */}
      <DataSourceWizardFlow
        open={wizardOpen}
        onOpenChange={(next) => {
          if (next) return;
          setWizardOpen(false);
          close(false);
        }}
        sourceType="collection"
        context={{ connectionId: chosenConnection, database: chosenDatabase, collection }}
        onCompleted={onStarted}
      />
    </>
  );
}
