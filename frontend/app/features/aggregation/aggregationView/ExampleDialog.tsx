import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../../shared/ui/Tabs.tsx";
import type { StageExample } from "./stageExamples.ts";

export const EXAMPLE_TEXTS = {
  title: (operator: string) => `${operator} example`,
  subtitle: "A reference for this stage. Your pipeline stays unchanged.",
  relatedNote: "The output also uses the related collection described above; it cannot be reproduced from the input documents alone.",
  writesNote: "This stage writes to a collection when executed. This reference does not execute it or change any data.",
  queryTab: "Example query",
  dataTab: "Input and output",
  input: "Input documents",
  output: "Output documents",
  target: "Target collection example",
  close: "Close",
} as const;

const RELATED = new Set(["$lookup", "$unionWith"]);
const WRITES = new Set(["$merge", "$out"]);

export function ExampleDialog({ example, onClose }: { example: StageExample | null; onClose: () => void }) {
  const operator = example?.stage.operator ?? "";
  return (
    <Dialog open={example !== null} onOpenChange={(next) => (next ? undefined : onClose())}>
      {example ? (
        <DialogContent>
          <DialogHeader>
            <DialogTitle>{EXAMPLE_TEXTS.title(operator)}</DialogTitle>
            <DialogDescription>{EXAMPLE_TEXTS.subtitle}</DialogDescription>
          </DialogHeader>
          <p>{example.description}</p>
          {RELATED.has(operator) ? <p>{EXAMPLE_TEXTS.relatedNote}</p> : null}
          {WRITES.has(operator) ? <p>{EXAMPLE_TEXTS.writesNote}</p> : null}
          <Tabs defaultValue="query">
            <TabsList>
              <TabsTrigger value="query">{EXAMPLE_TEXTS.queryTab}</TabsTrigger>
              <TabsTrigger value="data">{EXAMPLE_TEXTS.dataTab}</TabsTrigger>
            </TabsList>
            <TabsContent value="query">
              <pre>{example.stage.query}</pre>
            </TabsContent>
            <TabsContent value="data">
              <section>
                <h4>{EXAMPLE_TEXTS.input}</h4>
                <pre>{JSON.stringify(example.sampleData, null, 2)}</pre>
              </section>
              <section>
                <h4>{WRITES.has(operator) ? EXAMPLE_TEXTS.target : EXAMPLE_TEXTS.output}</h4>
                <pre>{JSON.stringify(example.expectedOutput, null, 2)}</pre>
              </section>
            </TabsContent>
          </Tabs>
          <DialogFooter>
            <Button onClick={onClose}>{EXAMPLE_TEXTS.close}</Button>
          </DialogFooter>
        </DialogContent>
      ) : null}
    </Dialog>
  );
}
