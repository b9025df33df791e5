import { useState } from "react";
import { isDesktopApp, saveDialog } from "../../../shared/native/index.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Checkbox } from "../../../shared/ui/Checkbox.tsx";
import "./exportDialogs.css";
import {
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { RadioGroup, RadioGroupItem } from "../../../shared/ui/RadioGroup.tsx";
import { Tabs, TabsList, TabsTrigger } from "../../../shared/ui/Tabs.tsx";
import type { ExportFormat, ExportPlan } from "./exportQuery.ts";
import { outermostFields } from "./exportFields.ts";
import { EXPORT_TEXTS as T } from "./exportTexts.ts";

export interface ExportChoice {
  format: Exclude<ExportFormat, "COLLECTION">;
  fields: string[];
  path: string;
  options: Record<string, string>;
}

export interface ExportDataDialogProps {
  open: boolean;
  preparing: boolean;
  plan: ExportPlan | null;
  isShellExport: boolean;
  hasConnection: boolean;
  onExport: (choice: ExportChoice) => Promise<void>;
  onConfigureDestination: (fields: string[]) => void;
  onClose: () => void;
}

const OPTIONS: Record<
  Exclude<ExportFormat, "COLLECTION">,
  { key: string; choices: Array<[string, string]> }
> = {
  JSON: {
    key: "jsonFormat",
    choices: [
      ["withoutCommas", T.jsonWithoutCommas],
      ["withCommas", T.jsonWithCommas],
      ["documentArray", T.jsonArray],
    ],
  },
  CSV: {
    key: "csvSeparator",
    choices: [
      ["comma", T.comma],
      ["semicolon", T.semicolon],
      ["tab", T.tab],
    ],
  },
  EXCEL: {
    key: "excelFormat",
    choices: [
      ["xlsx", "XLSX"],
      ["xls", "XLS"],
    ],
  },
};
const DEFAULT_OPTIONS = {
  jsonFormat: "withoutCommas",
  csvSeparator: "comma",
  excelFormat: "xlsx",
};

export function ExportDataDialog({
  open,
  preparing,
  plan,
  isShellExport,
  hasConnection,
  onExport,
  onConfigureDestination,
  onClose,
}: ExportDataDialogProps) {
  const [format, setFormat] = useState<ExportFormat>("JSON");
  const [options, setOptions] =
    useState<Record<string, string>>(DEFAULT_OPTIONS);
  const [fields, setFields] = useState<string[]>([]);
  const [path, setPath] = useState("");
  const [pathError, setPathError] = useState(false);
  const [starting, setStarting] = useState(false);
  const desktop = isDesktopApp();
  const showCollection = hasConnection && !isShellExport;

  // A new plan selects all its fields, an embedded document without its own fields again (the
  // user may still tick those); opening for a paged shell result picks xlsx and never a collection.
  const [seenPlan, setSeenPlan] = useState<ExportPlan | null>(null);
  const allFields = plan ? outermostFields(plan.available_fields) : [];
  if (plan !== seenPlan) {
    setSeenPlan(plan);
    setFields(allFields);
  }
  const [seenShellOpen, setSeenShellOpen] = useState(false);
  const shellOpen = open && isShellExport;
  if (shellOpen !== seenShellOpen) {
    setSeenShellOpen(shellOpen);
    if (shellOpen) {
      setOptions({ ...options, excelFormat: "xlsx" });
      if (format === "COLLECTION") setFormat("JSON");
    }
  }

  const reset = () => {
    setFormat("JSON");
    setFields([]);
    setOptions(DEFAULT_OPTIONS);
    setPath("");
    setPathError(false);
    setStarting(false);
  };
  const close = () => {
    reset();
    onClose();
  };

  const chooseLocation = async () => {
    if (format === "COLLECTION") return;
    const extension = format === "EXCEL" ? "xlsx" : format.toLowerCase();
    try {
      const chosen = await saveDialog({
        title: T.saveDialogTitle,
        filters: [{ name: `${format} Files`, extensions: [extension] }],
        defaultPath: `export.${extension}`,
      });
      if (chosen) {
        setPath(chosen);
        setPathError(false);
      }
    } catch {
      toast({
        title: T.saveDialogFailedTitle,
        description: T.saveDialogFailed,
        variant: "destructive",
      });
    }
  };

  const submit = async () => {
    if (format === "COLLECTION") {
      onConfigureDestination(fields);
      return;
    }
    if (fields.length === 0 || (desktop && path.trim() === "")) return;
    setStarting(true);
    try {
      const key = OPTIONS[format].key;
      await onExport({
        format,
        fields,
        path,
        options: { [key]: options[key] as string },
      });
      reset();
    } catch {
      setStarting(false);
    }
  };

  const allSelected = allFields.length > 0 && allFields.every((field) => fields.includes(field));
  const disabled =
    starting ||
    fields.length === 0 ||
    (format !== "COLLECTION" && desktop && path.trim() === "");
  const filtered = plan?.filtered_count;

  return (
    <Dialog open={open} onOpenChange={(next) => !next && close()}>
      <DialogContent guarded aria-describedby={undefined} className="tw-export">
        <DialogHeader>
          <DialogTitle>{T.dataHeading}</DialogTitle>
        </DialogHeader>
        {preparing || !plan ? (
          <p>{T.loading}</p>
        ) : (
          <>
            <Tabs
              value={format}
              onValueChange={(value) => setFormat(value as ExportFormat)}
            >
              <TabsList>
                <TabsTrigger value="JSON">JSON</TabsTrigger>
                <TabsTrigger value="CSV">CSV</TabsTrigger>
                <TabsTrigger value="EXCEL">EXCEL</TabsTrigger>
                {showCollection ? (
                  <TabsTrigger value="COLLECTION">
                    {T.collectionTab}
                  </TabsTrigger>
                ) : null}
              </TabsList>
            </Tabs>
            {format === "COLLECTION" ? (
              <section>
                <h4>{T.collectionHeading}</h4>
                <p>{T.collectionDescription}</p>
              </section>
            ) : (
              <RadioGroup
                value={options[OPTIONS[format].key]}
                onValueChange={(value) =>
                  setOptions({ ...options, [OPTIONS[format].key]: value })
                }
              >
                {OPTIONS[format].choices.map(([value, label]) => (
                  <label key={value} className="tw-export__option">
                    <RadioGroupItem
                      value={value}
                      aria-label={label}
                      disabled={
                        format === "EXCEL" && value === "xls" && isShellExport
                      }
                    />
                    <span>{label}</span>
                  </label>
                ))}
              </RadioGroup>
            )}
            <section aria-label={T.fieldsHeading}>
              <h4>{T.fieldsHeading}</h4>
              <label>
                <Checkbox
                  aria-label={T.selectAll}
                  checked={allSelected}
                  onCheckedChange={(checked) =>
                    setFields(
                      checked === true ? allFields : [],
                    )
                  }
                />
                <span>{T.selectAll}</span>
              </label>
              <div className="tw-export__fields">
                {plan.available_fields.map((field) => (
                  <label key={field}>
                    <Checkbox
                      aria-label={field}
                      checked={fields.includes(field)}
                      onCheckedChange={(checked) =>
                        setFields(
                          checked === true
                            ? plan.available_fields.filter(
                                (f) => f === field || fields.includes(f),
                              )
                            : fields.filter((f) => f !== field),
                        )
                      }
                    />
                    <span>{field}</span>
                  </label>
                ))}
              </div>
            </section>
            {desktop && format !== "COLLECTION" ? (
              <section>
                <label htmlFor="tw-export-path">{T.saveLocation}</label>
                <div className="tw-export__path">
                  <Input
                    id="tw-export-path"
                    value={path}
                    placeholder={T.pathPlaceholder}
                    aria-invalid={pathError}
                    style={
                      pathError
                        ? { borderColor: "var(--tw-destructive, red)" }
                        : undefined
                    }
                    onChange={(event) => {
                      setPath(event.target.value);
                      setPathError(event.target.value.trim() === "");
                    }}
                  />
                  <Button
                    variant="outline"
                    onClick={() => void chooseLocation()}
                  >
                    {T.chooseLocation}
                  </Button>
                </div>
                {pathError ? <p role="alert">{T.pathInvalid}</p> : null}
              </section>
            ) : null}
          </>
        )}
        <DialogFooter>
          <span>
            {T.total}
            {filtered ?? T.notAvailable}
            {plan && plan.filtered_count !== plan.estimated_count
              ? T.filteredFrom(plan.estimated_count)
              : ""}
          </span>
          <Button variant="outline" onClick={close}>
            {T.cancel}
          </Button>
          <Button
            disabled={disabled || preparing || !plan}
            onClick={() => void submit()}
          >
            {starting
              ? T.exporting
              : format === "COLLECTION"
                ? T.configureDestination
                : T.export}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
