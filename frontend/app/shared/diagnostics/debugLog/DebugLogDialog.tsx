import { useCallback, useEffect, useMemo, useState } from "react";
import { saveTextFile } from "../saveTextFile.ts";
import { frontendLogger, LEVEL_NAMES, type FrontendLogRecord } from "../frontendLogger.ts";
import { Badge, type BadgeVariant } from "../../ui/Badge.tsx";
import { Button } from "../../ui/Button.tsx";
import { Dialog, DialogContent, DialogDismissButton, DialogHeader, DialogTitle } from "../../ui/Dialog.tsx";
import { Input } from "../../ui/Input.tsx";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../ui/Tabs.tsx";
import { RefreshIcon } from "../../ui/icons.tsx";

export const DEBUG_TITLE = "Debug Logger - Production Logs";
export const NO_LOGS = "No logs found matching your criteria";
const REFRESH_MS = 2000;
const LEVEL_FILTERS = [
  ["all", "All Levels"],
  ["0", "Debug"],
  ["1", "Info"],
  ["2", "Warning"],
  ["3", "Error"],
] as const;
const LEVEL_BADGES: BadgeVariant[] = ["secondary", "info", "warning", "destructive"];

/** Stored and memory records together, each once, newest first. */
export function mergeRecords(stored: FrontendLogRecord[], memory: FrontendLogRecord[]): FrontendLogRecord[] {
  const seen = new Set<string>();
  const merged: FrontendLogRecord[] = [];
  for (const record of [...stored, ...memory]) {
    const key = `${record.timestamp}\u0000${record.message}`;
    if (seen.has(key)) continue;
    seen.add(key);
    merged.push(record);
  }
  return merged.sort((a, b) => b.timestamp.localeCompare(a.timestamp));
}

function matches(record: FrontendLogRecord, level: string, category: string, search: string): boolean {
  if (level !== "all" && record.level !== Number(level)) return false;
  if (category !== "all" && record.category !== category) return false;
  if (!search) return true;
  const needle = search.toLowerCase();
  return [record.message, record.category, JSON.stringify(record.data ?? null)].some((text) =>
    text.toLowerCase().includes(needle),
  );
}

function LogCard({ record }: { record: FrontendLogRecord }) {
  return (
    <article className="debug-log__record">
      <header>
        <Badge variant={LEVEL_BADGES[record.level] ?? "secondary"}>{LEVEL_NAMES[record.level]}</Badge>
        <Badge variant="outline">{record.category}</Badge>
        <time dateTime={record.timestamp}>{new Date(record.timestamp).toLocaleString()}</time>
        <Button
          size="sm"
          variant="ghost"
          aria-label="Copy record"
          onClick={() => void navigator.clipboard?.writeText(JSON.stringify(record, null, 2)).catch(() => undefined)}
        >
          Copy
        </Button>
      </header>
      <p>{record.message}</p>
      {record.data !== undefined ? (
        <details>
          <summary>View Data</summary>
          <pre>{JSON.stringify(record.data, null, 2)}</pre>
        </details>
      ) : null}
      {record.error ? (
        <div className="debug-log__error">
          <strong>Error:</strong> {record.error.message}
          {record.stack ? (
            <details>
              <summary>Stack Trace</summary>
              <pre>{record.stack}</pre>
            </details>
          ) : null}
        </div>
      ) : null}
    </article>
  );
}

export default function DebugLogDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const read = useCallback(() => mergeRecords(frontendLogger.loadStoredLogs(), frontendLogger.getLogs()), []);
  const [records, setRecords] = useState<FrontendLogRecord[]>(read);
  const [autoRefresh, setAutoRefresh] = useState(true);
  const [level, setLevel] = useState("all");
  const [category, setCategory] = useState("all");
  const [search, setSearch] = useState("");

  useEffect(() => {
    if (!autoRefresh) return;
    const timer = setInterval(() => setRecords(read()), REFRESH_MS);
    return () => clearInterval(timer);
  }, [autoRefresh, read]);

  const categories = useMemo(() => [...new Set(records.map((r) => r.category))].sort(), [records]);
  const shown = records.filter((r) => matches(r, level, category, search));
  const summary = useMemo(() => {
    const perCategory = new Map<string, { total: number; errors: number; warnings: number }>();
    for (const r of records) {
      const entry = perCategory.get(r.category) ?? { total: 0, errors: 0, warnings: 0 };
      entry.total += 1;
      if (r.level === 3) entry.errors += 1;
      if (r.level === 2) entry.warnings += 1;
      perCategory.set(r.category, entry);
    }
    return perCategory;
  }, [records]);

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="debug-log" aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{DEBUG_TITLE}</DialogTitle>
          <DialogDismissButton />
        </DialogHeader>
        <div className="debug-log__toolbar">
          <Button variant="outline" size="sm" aria-pressed={autoRefresh} onClick={() => setAutoRefresh((v) => !v)}>
            <span className={autoRefresh ? "debug-log__spin" : undefined} aria-hidden="true">
              <RefreshIcon />
            </span>{" "}
            Auto Refresh
          </Button>
          <select aria-label="Level" value={level} onChange={(e) => setLevel(e.target.value)}>
            {LEVEL_FILTERS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
          <select aria-label="Category" value={category} onChange={(e) => setCategory(e.target.value)}>
            <option value="all">All Categories</option>
            {categories.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </select>
          <Input placeholder="Search logs..." aria-label="Search logs..." value={search} onChange={(e) => setSearch(e.target.value)} />
          <Button
            variant="outline"
            size="sm"
            onClick={() =>
              void saveTextFile(`tarnwick-logs-${new Date().toISOString().slice(0, 10)}.json`, frontendLogger.exportLogs()).catch(
                () => undefined,
              )
            }
          >
            Export
          </Button>
          <Button
            variant="destructive"
            size="sm"
            onClick={() => {
              frontendLogger.clearLogs();
              setRecords([]);
            }}
          >
            Clear
          </Button>
        </div>
        <Tabs defaultValue="logs">
          <TabsList>
            <TabsTrigger value="logs">{`Logs (${shown.length})`}</TabsTrigger>
            <TabsTrigger value="summary">Summary</TabsTrigger>
          </TabsList>
          <TabsContent value="logs" className="debug-log__list">
            {shown.length === 0 ? <p>{NO_LOGS}</p> : shown.map((r) => <LogCard key={`${r.timestamp}${r.message}`} record={r} />)}
          </TabsContent>
          <TabsContent value="summary">
            <dl className="debug-log__summary">
              <dt>Total Logs</dt>
              <dd>{records.length}</dd>
              <dt>Errors</dt>
              <dd>{records.filter((r) => r.level === 3).length}</dd>
              <dt>Warnings</dt>
              <dd>{records.filter((r) => r.level === 2).length}</dd>
              <dt>Categories</dt>
              <dd>{summary.size}</dd>
            </dl>
            <h3>Category Breakdown</h3>
            <ul>
              {[...summary].map(([name, counts]) => (
                <li key={name}>
                  <strong>{name}</strong> {counts.total} total
                  {counts.errors > 0 ? `, ${counts.errors} errors` : ""}
                  {counts.warnings > 0 ? `, ${counts.warnings} warnings` : ""}
                </li>
              ))}
            </ul>
          </TabsContent>
        </Tabs>
      </DialogContent>
    </Dialog>
  );
}
