// Documents of a collection, by id and in batches.
import { BACKEND_ENDPOINTS, query, segments } from "../endpoints.ts";
import type { BatchUpdateReply, DeletedCountReply, DocumentReply, EditableDocumentReply, FieldUpdateReply } from "../replies.ts";
import type { JsonBody, TransportClass } from "../transport.ts";

// "." and ".." cannot stand as a path segment: they travel as a query parameter.
function documentPath(base: string, id: string, suffix: "" | "/field", forEditing = false): string {
  if (id === "." || id === "..") {
    return `${base}/__id__${suffix}${query({ document_id: id, for_editing: forEditing ? "true" : undefined })}`;
  }
  return `${base}${segments(id)}${suffix}${forEditing ? "?for_editing=true" : ""}`;
}

export function withDocuments<Base extends TransportClass>(base: Base) {
  return class extends base {
    protected documentBase(connectionId: string, database: string, collection: string): string {
      return `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "document")}`;
    }

    getDocumentById(connectionId: string, database: string, collection: string, id: string): Promise<EditableDocumentReply> {
      return this.get(documentPath(this.documentBase(connectionId, database, collection), id, "", true), "Failed to fetch document");
    }

    editDocument(connectionId: string, database: string, collection: string, id: string, document: JsonBody): Promise<DocumentReply> {
      return this.json(
        "PUT",
        documentPath(this.documentBase(connectionId, database, collection), id, ""),
        document,
        "Failed to update document",
      );
    }

    addDocument(connectionId: string, database: string, collection: string, document: JsonBody): Promise<DocumentReply> {
      return this.json("POST", this.documentBase(connectionId, database, collection), document, "Failed to add document");
    }

    deleteDocument(connectionId: string, database: string, collection: string, id: string): Promise<DeletedCountReply> {
      return this.json(
        "DELETE",
        documentPath(this.documentBase(connectionId, database, collection), id, ""),
        undefined,
        "Failed to delete document",
      );
    }

    updateDocumentField(
      connectionId: string,
      database: string,
      collection: string,
      id: string,
      change: JsonBody,
    ): Promise<FieldUpdateReply> {
      return this.json(
        "PATCH",
        documentPath(this.documentBase(connectionId, database, collection), id, "/field"),
        change,
        "Failed to update document field",
      );
    }

    batchDeleteDocuments(connectionId: string, database: string, collection: string, documentIds: unknown[]): Promise<DeletedCountReply> {
      return this.json(
        "DELETE",
        `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "documents")}`,
        { document_ids: documentIds },
        "Failed to delete documents",
      );
    }

    batchUpdateDocuments(connectionId: string, database: string, collection: string, updates: unknown[]): Promise<BatchUpdateReply> {
      return this.json(
        "PATCH",
        `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "documents")}?use_structured_types=true`,
        { updates },
        "Failed to update documents",
      );
    }
  };
}
