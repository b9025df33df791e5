// Creates or edits a saved connection: the form, its connection string, a
// test against the server and the save. The form lives in memory only.
import { useEffect, useRef, useState } from "react";
import { errorMessageOf, mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { isDesktopApp } from "../../../shared/native/index.ts";
import { useConnectionPreferences } from "../../../state/preferences/connectionPreferences.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { folderForNewConnection, useFolderStore } from "../../../state/folderStore.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { CLOSE_DIALOG, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../../shared/ui/Tabs.tsx";
import { AdvancedSection } from "./AdvancedSection.tsx";
import { AuthenticationSection } from "./AuthenticationSection.tsx";
import { configToForm, formToConfig } from "./connectionConfig.ts";
import * as T from "./connectionDialogTexts.ts";
import {
  applyPreferences,
  CONNECTION_FAILED,
  CONNECTION_SUCCESSFUL,
  failureBannerText,
  newConnectionForm,
  PREFERENCE_FIELDS,
  preferenceFieldValue,
  validateConnectionForm,
  x509Problem,
  type ConnectionForm,
  type FormErrors,
  type PreferenceField,
  type StorageType,
} from "../../../shared/connectionForm/connectionForm.ts";
import { ConnectionStringCard } from "./ConnectionStringCard.tsx";
import { fieldsFixedByText, INVALID_CONNECTION_STRING, parseConnectionString } from "./connectionString.ts";
import { GeneralSection } from "./GeneralSection.tsx";
import { ImportFromUrlDialog } from "./ImportFromUrlDialog.tsx";
import { TlsSection } from "./TlsSection.tsx";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

export interface ConnectionDialogProps {
  isOpen: boolean;
  onClose: () => void;
  connectionId?: string | undefined;
}

interface TestResult {
  success: boolean;
  message: string;
}

const appMode = (): StorageType => (isDesktopApp() ? "local" : "cloud");

/** The banner's text for a result. */
export function resultText(result: TestResult): string {
  return result.success ? CONNECTION_SUCCESSFUL : failureBannerText(result.message);
}

export function ConnectionDialog({ isOpen, onClose, connectionId }: ConnectionDialogProps) {
  const [busy, setBusy] = useState(false);
  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && !busy && onClose()}>
      {isOpen ? (
        <ConnectionDialogBody key={connectionId ?? "new"} connectionId={connectionId} onClose={onClose} onBusyChange={setBusy} />
      ) : null}
    </Dialog>
  );
}

interface FormState {
  form: ConnectionForm;
  /** Preference-driven fields the user typed or an import fixed: they keep their value. */
  held: ReadonlySet<PreferenceField>;
}

function ConnectionDialogBody({
  connectionId,
  onClose,
  onBusyChange,
}: {
  connectionId: string | undefined;
  onClose: () => void;
  onBusyChange: (busy: boolean) => void;
}) {
  const editing = Boolean(connectionId);
  const preferences = useConnectionPreferences();
  const selectedFolderId = useFolderStore((state) => state.selectedFolderId);
  const folders = useFolderStore((state) => state.folders);
  const refreshConnection = useConnectionStore((state) => state.refreshConnection);

  const [state, setState] = useState<FormState>(() => ({
    form: newConnectionForm(appMode(), folderForNewConnection(selectedFolderId), preferences),
    held: new Set(),
  }));
  const [errors, setErrors] = useState<FormErrors>({});
  const [result, setResult] = useState<TestResult | null>(null);
  const [testing, setTesting] = useState(false);
  const [loading, setLoadingState] = useState(editing);
  const [importing, setImporting] = useState(false);
  const [tab, setTab] = useState("general");
  // Raised at every test, save and form change: a reply for an older state is not shown.
  const runToken = useRef(0);

  const setLoading = (on: boolean) => {
    setLoadingState(on);
    onBusyChange(on);
  };

  // A new connection follows the preferences, except where the user or an import set the value.
  const form = editing ? state.form : applyPreferences(state.form, preferences, state.held);

  useEffect(() => {
    if (!connectionId) return;
    let current = true;
    onBusyChange(true);
    mongoServiceClient
      .getConnectionConfig(connectionId)
      .then(
        (config) => current && setState({ form: configToForm(config, connectionId), held: new Set() }),
        (error: unknown) =>
          current &&
          toast({ title: T.FAILED_TO_LOAD_CONNECTION, description: errorMessageOf(error) || T.UNKNOWN_ERROR, variant: "destructive" }),
      )
      .finally(() => {
        if (!current) return;
        setLoadingState(false);
        onBusyChange(false);
      });
    return () => {
      current = false;
    };
  }, [connectionId, onBusyChange]);

  const update = (change: (form: ConnectionForm) => void) => {
    runToken.current += 1;
    setResult(null);
    setTesting(false);
    setState((current) => {
      const base = editing ? current.form : applyPreferences(current.form, preferences, current.held);
      const next = structuredClone(base);
      change(next);
      const held = new Set(current.held);
      for (const field of PREFERENCE_FIELDS) {
        if (!Object.is(preferenceFieldValue(base, field), preferenceFieldValue(next, field))) held.add(field);
      }
      return { form: next, held };
    });
  };

  const folderName = (() => {
    const id = form.general.folder_id;
    return id ? (folders.find((folder) => folder.id === id)?.name ?? null) : null;
  })();

  const close = () => {
    if (!loading) onClose();
  };

  const test = async () => {
    const token = ++runToken.current;
    const found = validateConnectionForm(form, { forSave: false });
    setErrors(found);
    if (Object.keys(found).length > 0 || token !== runToken.current) return;
    const problem = x509Problem(form);
    if (problem) {
      setResult({ success: false, message: problem });
      return;
    }
    setTesting(true);
    setResult(null);
    let outcome: TestResult;
    try {
      const ok = await mongoServiceClient.testConnection(formToConfig(form) as unknown as Record<string, unknown>);
      outcome = ok ? { success: true, message: CONNECTION_SUCCESSFUL } : { success: false, message: CONNECTION_FAILED };
    } catch (error) {
      outcome = { success: false, message: errorMessageOf(error) || CONNECTION_FAILED };
    }
    if (token !== runToken.current) return;
    setTesting(false);
    setResult(outcome);
  };

  const save = async () => {
    const found = validateConnectionForm(form, { forSave: true });
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    const token = ++runToken.current;
    // a test still running belongs to the state before this save
    setTesting(false);
    setResult(null);
    const problem = x509Problem(form);
    if (problem) {
      setResult({ success: false, message: problem });
      return;
    }
    setLoading(true);
    const config = formToConfig(form) as unknown as Record<string, unknown>;
    try {
      if (connectionId) {
        await mongoServiceClient.updateConnectionConfig(connectionId, config);
        toast({ title: T.CONNECTION_UPDATED, description: T.CONNECTION_UPDATED_DESCRIPTION });
        await refreshConnection(connectionId);
      } else {
        await mongoServiceClient.createConnection(config, form.general.storageType || appMode());
        toast({ title: T.CONNECTION_CREATED, description: T.CONNECTION_CREATED_DESCRIPTION });
      }
      setLoading(false);
      onClose();
    } catch (error) {
      setLoading(false);
      if (token === runToken.current) setResult({ success: false, message: errorMessageOf(error) || CONNECTION_FAILED });
    }
  };

  const importText = (text: string): boolean => {
    try {
      const parsed = parseConnectionString(text, form.general.storageType, {
        useTls: preferences.useTls,
        connectTimeoutMS: preferences.connectTimeoutSeconds * 1000,
        maxPoolSize: preferences.maxPoolSize,
      });
      const fixed = fieldsFixedByText(text, form.general.storageType);
      runToken.current += 1;
      setResult(null);
      setState((current) => ({
        form: { ...parsed, general: { ...parsed.general, folder_id: current.form.general.folder_id, storageType: current.form.general.storageType } },
        held: new Set([...current.held, ...fixed]),
      }));
      return true;
    } catch {
      toast({ title: T.INVALID_CONNECTION_STRING_TITLE, description: INVALID_CONNECTION_STRING, variant: "destructive" });
      return false;
    }
  };

  return (
    <>
      <DialogContent guarded className="tw-connection-dialog" aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{editing ? T.EDIT_CONNECTION_TITLE : T.NEW_CONNECTION_TITLE}</DialogTitle>
          <Button type="button" variant="ghost" size="icon" aria-label={CLOSE_DIALOG} disabled={loading} onClick={close}>
            <CloseIcon />
          </Button>
        </DialogHeader>
        <form
          onSubmit={(event) => {
            event.preventDefault();
            void save();
          }}
        >
          <Tabs value={tab} onValueChange={setTab}>
            <TabsList>
              <TabsTrigger value="general">{T.TAB_GENERAL}</TabsTrigger>
              <TabsTrigger value="authentication">{T.TAB_AUTHENTICATION}</TabsTrigger>
              <TabsTrigger value="ssl">{T.TAB_TLS}</TabsTrigger>
              <TabsTrigger value="advanced">{T.TAB_ADVANCED}</TabsTrigger>
            </TabsList>
            <TabsContent value="general">
              <GeneralSection form={form} update={update} errors={errors} folderName={folderName} editing={editing} />
            </TabsContent>
            <TabsContent value="authentication">
              <AuthenticationSection form={form} update={update} errors={errors} />
            </TabsContent>
            <TabsContent value="ssl">
              <TlsSection form={form} update={update} />
            </TabsContent>
            <TabsContent value="advanced">
              <AdvancedSection form={form} update={update} errors={errors} />
            </TabsContent>
          </Tabs>
          <ConnectionStringCard form={form} />
          <DialogFooter>
            {result && !testing ? (
              <Alert variant={result.success ? "default" : "destructive"} data-testid="connection-test-result">
                <span>{resultText(result)}</span>
                <Button type="button" variant="ghost" size="sm" aria-label={T.DISMISS_RESULT} onClick={() => setResult(null)}>
                  <CloseIcon />
                </Button>
              </Alert>
            ) : null}
            <Button type="button" variant="outline" disabled={testing || loading} onClick={() => void test()}>
              {testing ? (
                <>
                  <Spinner size="xs" /> {T.TESTING}
                </>
              ) : (
                T.TEST_CONNECTION
              )}
            </Button>
            <Button type="button" variant="outline" disabled={loading} onClick={() => setImporting(true)}>
              {T.IMPORT_FROM_URL}
            </Button>
            <Button type="button" variant="outline" disabled={loading} onClick={close}>
              {T.CANCEL}
            </Button>
            <Button type="submit" disabled={loading}>
              {loading ? <Spinner size="xs" /> : null}
              {editing ? T.SAVE_CHANGES : T.CREATE_CONNECTION}
            </Button>
          </DialogFooter>
        </form>
        <ImportFromUrlDialog open={importing} onClose={() => setImporting(false)} onImport={importText} />
      </DialogContent>
    </>
  );
}
