// An index's definition as the client gives it and the catalog keeps it.
import type { Document } from "bson";

export interface IndexSpec extends Document {
  v: number;
  key: Document;
  name: string;
  unique?: boolean;
  sparse?: boolean;
  partialFilterExpression?: Document;
}
