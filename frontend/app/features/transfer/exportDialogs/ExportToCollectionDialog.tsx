import { useEffect, useState } from "react";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { namesOf, useConnectionStore } from "../../../state/connectionStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { ConfirmDialog } from "../../../shared/ui/ConfirmDialog.tsx";
import {
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { RadioGroup, RadioGroupItem } from "../../../shared/ui/RadioGroup.tsx";
import { isValidCollectionName } from "./exportQuery.ts";
import {
  DEFAULT_INSERTION_METHOD,
  EXPORT_INSERTION_METHODS,
  EXPORT_TEXTS as T,
  type InsertionMethod,
} from "./exportTexts.ts";
import { WarningIcon } from "../../../shared/ui/icons.tsx";

export interface CollectionDestination {
  connectionId: string;
  database: string;
  collection: string;
  method: InsertionMethod;
}

export interface ExportToCollectionDialogProps {
  open: boolean;
  sourceConnectionId: string;
  sourceLabel: string;
  documentCount: number;
  selectedFields: number;
  totalFields: number;
  onStart: (destination: CollectionDestination) => Promise<void>;
  onClose: () => void;
}

/** Mounted afresh for each opening, so every opening starts from the source connection. */
export function ExportToCollectionDialog(props: ExportToCollectionDialogProps) {
  const { open, sourceConnectionId, onStart, onClose } = props;
  const connections = useConnectionStore((s) => s.availableConnections);
  const statuses = useConnectionStore((s) => s.connectionStatus);
  const connected = connections.filter(
    (connection) => statuses[connection.id] === "connected",
  );
  const [connectionId, setConnectionId] = useState(sourceConnectionId);
  const [database, setDatabase] = useState("");
  const [collection, setCollection] = useState("");
  const [method, setMethod] = useState<InsertionMethod>(
    DEFAULT_INSERTION_METHOD,
  );
  const [databases, setDatabases] = useState<string[]>([]);
  const [loadingDatabases, setLoadingDatabases] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [starting, setStarting] = useState(false);

  useEffect(() => {
    if (!open || !connectionId) return;
    let current = true;
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setLoadingDatabases(true);
    setDatabases([]);
    mongoServiceClient
      .listDatabases(connectionId)
      .then((reply) => current && setDatabases(namesOf(reply)))
      .catch(() => {
        if (!current) return;
        setDatabases([]);
        toast({
          title: T.databasesFailedTitle,
          description: T.databasesFailed,
          variant: "destructive",
        });
      })
      .finally(() => current && setLoadingDatabases(false));
    return () => {
      current = false;
    };
  }, [open, connectionId]);

  const nameInvalid = collection !== "" && !isValidCollectionName(collection);
  const ready =
    connectionId !== "" &&
    database !== "" &&
    isValidCollectionName(collection) &&
    !starting;
  const destructive =
    EXPORT_INSERTION_METHODS.find((entry) => entry.value === method)
      ?.destructive === true;

  const start = async () => {
    setConfirming(false);
    setStarting(true);
    try {
      await onStart({ connectionId, database, collection, method });
    } catch (error) {
      toast({
        title: T.failedTitle,
        description:
          error instanceof Error && error.message
            ? error.message
            : T.toCollectionFailed,
        variant: "destructive",
      });
    } finally {
      setStarting(false);
    }
  };

  return (
    <>
      <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
        <DialogContent
          guarded
          aria-describedby={undefined}
          className="tw-export"
        >
          <DialogHeader>
            <DialogTitle>{T.toCollectionHeading}</DialogTitle>
          </DialogHeader>
          <section aria-label={T.destination}>
            <h4>{T.destination}</h4>
            <label>
              <span>{T.connection}</span>
              <select
                aria-label={T.connection}
                value={connectionId}
                onChange={(event) => setConnectionId(event.target.value)}
              >
                <option value="" disabled>
                  {T.selectConnection}
                </option>
                {connected.map((connection) => (
                  <option key={connection.id} value={connection.id}>
                    {connection.name}
                  </option>
                ))}
              </select>
            </label>
            <label>
              <span>{T.database}</span>
              <select
                aria-label={T.database}
                value={database}
                onChange={(event) => setDatabase(event.target.value)}
              >
                <option value="" disabled>
                  {loadingDatabases ? T.loadingDatabases : T.selectDatabase}
                </option>
                {databases.map((name) => (
                  <option key={name} value={name}>
                    {name}
                  </option>
                ))}
              </select>
            </label>
            <label>
              <span>{T.collectionName}</span>
              <Input
                aria-label={T.collectionName}
                placeholder={T.collectionPlaceholder}
                value={collection}
                aria-invalid={nameInvalid}
                onChange={(event) => setCollection(event.target.value)}
              />
            </label>
            {nameInvalid ? <p role="alert">{T.invalidName}</p> : null}
          </section>
          <section aria-label={T.insertionMethod}>
            <h4>{T.insertionMethod}</h4>
            <RadioGroup
              value={method}
              onValueChange={(value) => setMethod(value as InsertionMethod)}
            >
              {EXPORT_INSERTION_METHODS.map((entry) => (
                <label key={entry.value} className="tw-export__option">
                  <RadioGroupItem
                    value={entry.value}
                    aria-label={entry.label}
                  />
                  <span>
                    {entry.destructive ? (
                      <WarningIcon /> 
                    ) : null}
                    {entry.label}
                  </span>
                  <small>{entry.description}</small>
                </label>
              ))}
            </RadioGroup>
          </section>
          <dl className="tw-export__summary">
            <dt>{T.documentsToExport}</dt>
            <dd>{props.documentCount}</dd>
            <dt>{T.selectedFields}</dt>
            <dd>{T.selectedOf(props.selectedFields, props.totalFields)}</dd>
            <dt>{T.source}</dt>
            <dd>{props.sourceLabel}</dd>
          </dl>
          <DialogFooter>
            <Button variant="outline" onClick={onClose}>
              {T.cancel}
            </Button>
            <Button
              disabled={!ready}
              onClick={() => (destructive ? setConfirming(true) : void start())}
            >
              {starting ? T.exporting : T.export}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title={T.warningTitle}
        description={
          <>
            {method === "drop_first"
              ? T.dropWarning(collection)
              : T.clearWarning(collection)}{" "}
            {T.areYouSure}
          </>
        }
        actionLabel={T.yesContinue}
        onConfirm={() => void start()}
      />
    </>
  );
}
