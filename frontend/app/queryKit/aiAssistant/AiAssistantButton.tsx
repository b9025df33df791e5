import { useState } from "react";
import type { AiQueryType } from "./api/types.ts";
import { Button } from "../../shared/ui/Button.tsx";
import { AiAssistantDialog } from "./AiAssistantDialog.tsx";

export interface AiAssistantButtonProps {
  queryType: AiQueryType;
  connectionId: string;
  database: string;
  collectionName?: string | undefined;
  onApplyQuery: (query: unknown) => void;
  availableCollectionsInDb?: string[] | undefined;
  activeConnection?: unknown;
  variant?: "default" | "compact";
  className?: string;
}

export function aiButtonTooltip(queryType: AiQueryType, connectionId: string, database: string, collectionName?: string): string {
  if (!connectionId || !database) return "You need to connect to a database first";
  if (queryType === "find" && !collectionName) return "Select a collection first";
  return queryType === "find" ? `Generate a find query for ${collectionName} with AI` : `Generate an aggregation pipeline for ${database} with AI`;
}

/** Opens the AI dialog; the question typed in it survives closing and reopening. */
export function AiAssistantButton({ queryType, connectionId, database, collectionName, onApplyQuery, availableCollectionsInDb, variant = "default", className }: AiAssistantButtonProps) {
  const [open, setOpen] = useState(false);
  const [question, setQuestion] = useState("");
  const disabled = !connectionId || !database || (queryType === "find" && !collectionName);
  return (
    <>
      <Button
        variant="outline"
        className={className}
        disabled={disabled}
        title={aiButtonTooltip(queryType, connectionId, database, collectionName)}
        aria-label={queryType === "find" ? "Generate Find Query with AI" : "Generate Aggregation Pipeline with AI"}
        onClick={() => setOpen(true)}
      >
        {variant === "default" ? "AI Query" : "AI"}
      </Button>
      <AiAssistantDialog
        key={`${connectionId}\u0000${database}\u0000${collectionName ?? ""}\u0000${queryType}`}
        open={open}
        onClose={() => setOpen(false)}
        queryType={queryType}
        connectionId={connectionId}
        database={database}
        collectionName={collectionName}
        availableCollections={availableCollectionsInDb}
        question={question}
        onQuestionChange={setQuestion}
        onApplyQuery={onApplyQuery}
      />
    </>
  );
}
