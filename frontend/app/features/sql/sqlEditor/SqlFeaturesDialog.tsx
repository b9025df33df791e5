import { Badge } from "../../../shared/ui/Badge.tsx";
import { Card, CardContent, CardHeader, CardTitle } from "../../../shared/ui/Card.tsx";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { SQL_TEXTS as T, type SqlSupportedFeatures } from "./sqlEditorConstants.ts";

export type FeatureLine = { kind: "spacer" } | { kind: "heading"; text: string } | { kind: "bullet"; text: string } | { kind: "code"; text: string };

/** How one line of an operation's feature list is shown. */
export function featureLine(line: string): FeatureLine {
  if (line.trim() === "") return { kind: "spacer" };
  if (line.endsWith(":") && !line.startsWith("  ")) return { kind: "heading", text: line.slice(0, -1) };
  if (line.startsWith("  - ")) return { kind: "bullet", text: line.slice(4) };
  return { kind: "code", text: line };
}

function FeatureLines({ lines }: { lines: string[] }) {
  return (
    <div>
      {lines.map((line, i) => {
        const shown = featureLine(line);
        if (shown.kind === "spacer") return <div key={i} style={{ height: 8 }} />;
        if (shown.kind === "heading") return <h5 key={i}>{shown.text}</h5>;
        if (shown.kind === "bullet")
          return (
            <div key={i}>
              • <code>{shown.text}</code>
            </div>
          );
        return (
          <div key={i}>
            <code>{shown.text}</code>
          </div>
        );
      })}
    </div>
  );
}

export function SqlFeaturesDialog({ features, open, onClose }: { features: SqlSupportedFeatures | null; open: boolean; onClose: () => void }) {
  return (
    <Dialog open={open && features !== null} onOpenChange={(next) => (next ? undefined : onClose())}>
      <DialogContent style={{ maxWidth: 900, maxHeight: "85vh", overflow: "auto" }}>
        <DialogHeader>
          <DialogTitle>{T.featuresTitle}</DialogTitle>
          <DialogDescription>{T.featuresDescription}</DialogDescription>
        </DialogHeader>
        {features ? (
          <div data-testid="sql-features">
            <h3>{T.featuresHeading}</h3>
            <h4>{T.supportedOperations}</h4>
            <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
              {features.operations.map((operation) => (
                <Badge key={operation}>{operation}</Badge>
              ))}
            </div>
            <h4>{T.detailedFeatures}</h4>
            {Object.entries(features.features).map(([operation, lines]) => (
              <Card key={operation}>
                <CardHeader>
                  <CardTitle>{operation}</CardTitle>
                </CardHeader>
                <CardContent>
                  <FeatureLines lines={lines} />
                </CardContent>
              </Card>
            ))}
            <h4>{T.dataTypes}</h4>
            <h5>{T.supportedDataTypes}</h5>
            <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
              {features.data_types.supported.map((type) => (
                <Badge key={type} variant="outline">
                  {type}
                </Badge>
              ))}
            </div>
            <h5>{T.typeConversion}</h5>
            <p>{features.data_types.conversion || T.noConversion}</p>
            <h4>{T.limitations}</h4>
            <ul>
              {features.limitations.map((limitation) => (
                <li key={limitation}>{limitation}</li>
              ))}
            </ul>
            <p>{T.featuresNote}</p>
          </div>
        ) : null}
      </DialogContent>
    </Dialog>
  );
}
