// The operators a stage may use and, for each, the templates a new or switched stage starts
// from. Words in angle brackets are the parts a user replaces; a body that still holds them
// counts as unfilled.
export const AGGREGATION_OPERATORS = [
  "$match", "$group", "$project", "$sort", "$limit", "$skip", "$unwind", "$lookup", "$addFields", "$count",
  "$replaceRoot", "$merge", "$out", "$facet", "$bucket", "$bucketAuto", "$sortByCount", "$unionWith", "$set",
  "$unset", "$redact", "$sample", "$geoNear", "$graphLookup", "$densify", "$fill", "$setWindowFields",
] as const;

export type AggregationOperator = (typeof AGGREGATION_OPERATORS)[number];

export interface StageTemplate {
  id: string;
  name: string;
  query: string;
  description: string;
}

const pretty = (value: unknown) => JSON.stringify(value, null, 2);
const t = (id: string, name: string, body: unknown, description: string): StageTemplate => ({
  id,
  name,
  query: typeof body === "string" ? body : pretty(body),
  description,
});

export const AGGREGATION_STAGE_TEMPLATES: Record<AggregationOperator, StageTemplate[]> = {
  $match: [
    t("match-basic", "Basic Match", { "<field>": "<value>" }, "Filters documents where field equals value."),
    t("match-comparison", "Comparison Operators", { "<field>": { $gt: "<value1>", $lt: "<value2>" } }, "Filters documents where field lies between two values."),
    t("match-logical", "Logical Operators", { $or: [{ "<field1>": "<value1>" }, { "<field2>": "<value2>" }] }, "Filters documents matching any of several conditions."),
    t("match-regex", "Regex Match", { "<field>": { $regex: "<pattern>", $options: "i" } }, "Filters documents where field matches a regular expression."),
  ],
  $group: [
    t("group-basic", "Basic Grouping", { _id: "$<field>", count: { $sum: 1 } }, "Groups documents by field and counts each group."),
    t(
      "group-multiple",
      "Multiple Accumulators",
      { _id: "$<field>", total: { $sum: "$<numberField>" }, average: { $avg: "$<numberField>" }, maximum: { $max: "$<numberField>" } },
      "Groups documents by field with several accumulated values.",
    ),
    t("group-compound", "Compound Grouping", { _id: { "<key1>": "$<field1>", "<key2>": "$<field2>" }, count: { $sum: 1 } }, "Groups documents by a combination of fields."),
    t("group-push", "Collect into Array", { _id: "$<field>", items: { $push: "$<valueField>" } }, "Groups documents by field and collects values into an array."),
  ],
  $project: [
    t("project-include", "Include Fields", { "<field1>": 1, "<field2>": 1 }, "Passes on only the named fields."),
    t("project-exclude", "Exclude Fields", { "<field1>": 0, "<field2>": 0 }, "Passes on every field except the named ones."),
    t("project-rename", "Rename Fields", { "<newName>": "$<oldField>", _id: 0 }, "Passes on a field under a new name."),
    t("project-computed", "Computed Fields", { "<newField>": { $concat: ["$<field1>", " ", "$<field2>"] } }, "Passes on a field computed from others."),
  ],
  $sort: [
    t("sort-single", "Single Field Sort", { "<field>": 1 }, "Sorts documents by one field (1 ascending, -1 descending)."),
    t("sort-multiple", "Multiple Field Sort", { "<field1>": 1, "<field2>": -1 }, "Sorts documents by several fields in turn."),
  ],
  $limit: [t("limit-basic", "Limit Documents", "<number>", "Passes on at most the given number of documents.")],
  $skip: [t("skip-basic", "Skip Documents", "<number>", "Skips the given number of documents.")],
  $unwind: [
    t("unwind-basic", "Basic Unwind", '"$<arrayField>"', "Outputs one document per element of an array field."),
    t(
      "unwind-options",
      "Unwind with Options",
      { path: "$<arrayField>", includeArrayIndex: "<indexField>", preserveNullAndEmptyArrays: true },
      "Unwinds an array field, keeping the element index and documents without elements.",
    ),
  ],
  $lookup: [
    t(
      "lookup-equality",
      "Equality Match",
      { from: "<collection>", localField: "<localField>", foreignField: "<foreignField>", as: "<outputArray>" },
      "Joins documents of another collection whose field equals a local field.",
    ),
    t(
      "lookup-correlated",
      "Correlated Subqueries",
      { from: "<collection>", let: { "<variable>": "$<localField>" }, pipeline: [{ $match: { $expr: { $eq: ["$<foreignField>", "$$<variable>"] } } }], as: "<outputArray>" },
      "Joins documents of another collection through a pipeline that uses local fields (MongoDB 3.6+).",
    ),
    t(
      "lookup-uncorrelated",
      "Uncorrelated Subqueries",
      { from: "<collection>", pipeline: [{ $match: { "<field>": "<value>" } }], as: "<outputArray>" },
      "Joins the result of a pipeline over another collection to every document (MongoDB 3.6+).",
    ),
    t(
      "lookup-concise",
      "Concise Correlated Subqueries",
      { from: "<collection>", localField: "<localField>", foreignField: "<foreignField>", pipeline: [{ $match: { "<field>": "<value>" } }], as: "<outputArray>" },
      "Joins by equal fields and filters the joined documents with a pipeline (MongoDB 5.0+).",
    ),
  ],
  $addFields: [
    t("addfields-basic", "Add New Fields", { "<newField>": "<value>" }, "Adds fields with fixed values."),
    t("addfields-computed", "Computed Fields", { "<newField>": { $add: ["$<field1>", "$<field2>"] } }, "Adds fields computed from others."),
    t(
      "addfields-conditional",
      "Conditional Fields",
      { "<newField>": { $cond: { if: { $gte: ["$<field>", "<value>"] }, then: "<valueIfTrue>", else: "<valueIfFalse>" } } },
      "Adds fields whose value depends on a condition.",
    ),
  ],
  $count: [t("count-basic", "Count Documents", '"<outputField>"', "Outputs one document holding the number of documents.")],
  $replaceRoot: [
    t("replaceroot-field", "Replace with Embedded Document", { newRoot: "$<embeddedField>" }, "Replaces each document by one of its embedded documents."),
    t("replaceroot-merge", "Merge with Root", { newRoot: { $mergeObjects: ["$<embeddedField>", "$$ROOT"] } }, "Replaces each document by an embedded document merged with the document."),
  ],
  $merge: [
    t(
      "merge-basic",
      "Basic Merge",
      { into: "<outputCollection>", whenMatched: "merge", whenNotMatched: "insert" },
      "Writes the results into a collection, merging documents with the same _id.",
    ),
    t(
      "merge-compound",
      "Merge with Compound Key",
      { into: { db: "<database>", coll: "<outputCollection>" }, on: ["<field1>", "<field2>"], whenMatched: "replace", whenNotMatched: "insert" },
      "Writes the results into a collection, matching documents on several fields.",
    ),
  ],
  $out: [
    t("out-basic", "Output to Collection", '"<outputCollection>"', "Writes the results into a collection, replacing its content."),
    t("out-database", "Output to Different Database", { db: "<database>", coll: "<outputCollection>" }, "Writes the results into a collection of another database (MongoDB 4.4+)."),
  ],
  $facet: [
    t(
      "facet-basic",
      "Multiple Pipelines",
      { "<output1>": [{ $match: { "<field>": "<value>" } }], "<output2>": [{ $group: { _id: "$<field>", count: { $sum: 1 } } }] },
      "Runs several pipelines over the same documents.",
    ),
    t(
      "facet-pagination",
      "Pagination with Metadata",
      { metadata: [{ $count: "total" }], data: [{ $skip: "<number>" }, { $limit: "<number>" }] },
      "Outputs one page of documents together with the total count.",
    ),
  ],
  $bucket: [
    t(
      "bucket-basic",
      "Basic Bucket",
      { groupBy: "$<field>", boundaries: ["<value1>", "<value2>", "<value3>"], default: "<otherBucket>", output: { count: { $sum: 1 } } },
      "Groups documents into ranges between given boundaries.",
    ),
  ],
  $bucketAuto: [t("bucketauto-basic", "Auto Bucket", { groupBy: "$<field>", buckets: "<number>" }, "Groups documents into a given number of evenly filled ranges.")],
  $sortByCount: [t("sortbycount-basic", "Sort by Count", '"$<field>"', "Groups documents by field and sorts the groups by their size.")],
  $unionWith: [
    t("unionwith-basic", "Basic Union", { coll: "<collection>" }, "Adds the documents of another collection."),
    t("unionwith-pipeline", "Union with Pipeline", { coll: "<collection>", pipeline: [{ $match: { "<field>": "<value>" } }] }, "Adds the documents of another collection that pass a pipeline."),
  ],
  $set: [t("set-basic", "Set Fields", { "<field>": "<value>" }, "Sets fields to the given values.")],
  $unset: [
    t("unset-single", "Remove Single Field", '"<field>"', "Removes one field."),
    t("unset-multiple", "Remove Multiple Fields", ["<field1>", "<field2>"], "Removes several fields."),
  ],
  $redact: [
    t(
      "redact-basic",
      "Conditional Redaction",
      { $cond: { if: { $eq: ["$<field>", "<value>"] }, then: "$$DESCEND", else: "$$PRUNE" } },
      "Keeps or prunes document levels by a condition.",
    ),
  ],
  $sample: [t("sample-basic", "Random Sample", { size: "<number>" }, "Passes on a random sample of documents.")],
  $geoNear: [
    t(
      "geonear-basic",
      "Geospatial Query",
      { near: { type: "Point", coordinates: ["<longitude>", "<latitude>"] }, distanceField: "<distanceField>", maxDistance: "<meters>", spherical: true },
      "Outputs documents ordered by distance from a point.",
    ),
  ],
  $graphLookup: [
    t(
      "graphlookup-basic",
      "Recursive Lookup",
      { from: "<collection>", startWith: "$<field>", connectFromField: "<connectFromField>", connectToField: "<connectToField>", as: "<outputArray>" },
      "Follows links between documents recursively.",
    ),
  ],
  $densify: [
    t(
      "densify-basic",
      "Densify Field",
      { field: "<field>", range: { step: "<number>", bounds: "full" } },
      "Adds documents so that a numeric or date field has no gaps (MongoDB 5.1+).",
    ),
  ],
  $fill: [
    t("fill-basic", "Fill Missing Values", { sortBy: { "<sortField>": 1 }, output: { "<field>": { method: "linear" } } }, "Fills missing field values (MongoDB 5.3+)."),
  ],
  $setWindowFields: [
    t(
      "setwindowfields-basic",
      "Window Functions",
      {
        partitionBy: "$<partitionField>",
        sortBy: { "<sortField>": 1 },
        output: { "<outputField>": { $sum: "$<field>", window: { documents: ["unbounded", "current"] } } },
      },
      "Computes values over a window of neighbouring documents (MongoDB 5.0+).",
    ),
  ],
};

export function templatesOf(operator: string): readonly StageTemplate[] {
  return AGGREGATION_STAGE_TEMPLATES[operator as AggregationOperator] ?? [];
}

export const defaultTemplateOf = (operator: string): StageTemplate | null => templatesOf(operator)[0] ?? null;
