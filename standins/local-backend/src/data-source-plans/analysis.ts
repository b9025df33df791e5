// The proposed field list of a data source: every field path of the first documents (nested
// objects walked further and kept under their own path), typed, with samples and counts.
import { randomUUID } from "node:crypto";
import { calculateObjectSize, type Document } from "bson";
import type { DocumentSource } from "../exports/export-source.js";
import { isNested } from "../exports/export-source.js";
import { cellOf, commonType, valueType, type ServiceType } from "./field-types.js";

export const DEFAULT_SAMPLE_SIZE = 1000;
export const MAX_SAMPLE_SIZE = 10_000;
const SAMPLE_VALUES = 5;

export interface PlanFieldReply {
  field_path: string;
  display_name: string;
  user_type: ServiceType;
  detected_type: ServiceType;
  included: boolean;
  sample_values: unknown[];
  unique_count: number;
  null_count: number;
}

export interface ReportPlanReply {
  id: string;
  created_at: string;
  estimated_documents: number;
  estimated_size_mb: number;
  sample_size: number;
  fields: PlanFieldReply[];
}

interface Profile {
  types: Set<ServiceType>;
  present: number;
  distinct: Set<string>;
  samples: unknown[];
}

function walk(document: Document, prefix: string, visit: (path: string, value: unknown) => void): void {
  for (const [key, value] of Object.entries(document)) {
    const path = prefix ? `${prefix}.${key}` : key;
    visit(path, value);
    if (isNested(value)) walk(value, path, visit);
  }
}

export const sampleSizeOf = (value: unknown) =>
  typeof value === "number" && Number.isInteger(value) && value > 0 ? Math.min(value, MAX_SAMPLE_SIZE) : DEFAULT_SAMPLE_SIZE;

export async function analyse(source: DocumentSource, sampleSize: number): Promise<ReportPlanReply> {
  const profiles = new Map<string, Profile>();
  let sampled = 0;
  let bytes = 0;
  for await (const document of source.documents()) {
    sampled += 1;
    bytes += calculateObjectSize(document);
    walk(document, "", (path, value) => {
      let profile = profiles.get(path);
      if (!profile) profiles.set(path, (profile = { types: new Set(), present: 0, distinct: new Set(), samples: [] }));
      const type = valueType(value);
      if (type === null) return;
      profile.types.add(type);
      profile.present += 1;
      const shown = cellOf(value, type === "json" ? "json" : "string");
      const key = String(shown);
      if (!profile.distinct.has(key) && profile.samples.length < SAMPLE_VALUES) profile.samples.push(shown);
      profile.distinct.add(key);
    });
    if (sampled >= sampleSize) break;
  }
  const estimated = await source.count();
  const averageBytes = sampled === 0 ? 0 : bytes / sampled;
  return {
    id: randomUUID(),
    created_at: new Date().toISOString(),
    estimated_documents: estimated,
    estimated_size_mb: Math.round(((averageBytes * estimated) / 1_048_576) * 10_000) / 10_000,
    sample_size: sampled,
    fields: [...profiles].map(([path, profile]) => {
      const type = commonType(profile.types);
      return {
        field_path: path,
        display_name: path,
        user_type: type,
        detected_type: type,
        included: true,
        sample_values: profile.samples,
        unique_count: profile.distinct.size,
        // missing counts as null: the dataset's column is empty there
        null_count: sampled - profile.present,
      };
    }),
  };
}
