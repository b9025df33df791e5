import type { MongoClient } from "mongodb";
import type { Scope } from "./identity.js";

/** The open server-side client of one of the caller's connections; 404 "Connection not found" when none is open. */
export type ClientLookup = (scope: Scope, connectionId: string) => MongoClient;
