// Databases of an open connection.
import { query, segments } from "../endpoints.ts";
import { INVALID_DATABASE_NAME, MongoServiceError } from "../errors.ts";
import type { DatabaseChangeReply, DatabaseCopyReply, NameListReply } from "../replies.ts";
import type { JsonBody, TransportClass } from "../transport.ts";

const DATABASE_NAME_RULE = /^[A-Za-z0-9][A-Za-z0-9_]*$/;

export function withDatabases<Base extends TransportClass>(base: Base) {
  return class extends base {
    listDatabases(connectionId: string): Promise<NameListReply> {
      return this.withReinit(connectionId, () =>
        this.get<NameListReply>(`/databases${segments(connectionId, "list")}`, "Failed to fetch databases"),
      );
    }

    async createDatabase(connectionId: string, database: string, withDummyCollection = true): Promise<DatabaseChangeReply> {
      if (!DATABASE_NAME_RULE.test(database)) throw new MongoServiceError(INVALID_DATABASE_NAME, 400);
      return this.json(
        "POST",
        `/databases${segments(connectionId, database)}${query({ with_dummy_collection: withDummyCollection ? "true" : "false" })}`,
        undefined,
        "Failed to create database",
      );
    }

    dropDatabase(connectionId: string, database: string): Promise<DatabaseChangeReply> {
      return this.json("DELETE", `/databases${segments(connectionId, database)}`, undefined, "Failed to drop database");
    }

    executeDatabaseCopy(copy: JsonBody): Promise<DatabaseCopyReply> {
      return this.json("POST", "/databases/copy", copy, "Failed to execute database copy");
    }
  };
}
