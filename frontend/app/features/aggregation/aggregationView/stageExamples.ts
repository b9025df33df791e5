// Worked examples shown by "Show Example": a stage, documents going in and what comes out.
// They are reference text only and never run.
import type { PipelineStage } from "../../../shared/shellParser/pipelineText.ts";

export interface StageExample {
  stage: PipelineStage;
  sampleData: unknown[];
  description: string;
  expectedOutput: unknown[];
}

const stage = (operator: string, body: unknown): PipelineStage => ({
  operator,
  query: typeof body === "string" ? body : JSON.stringify(body, null, 2),
  enabled: true,
});

const people = [
  { _id: 1, name: "John", age: 20, status: "active" },
  { _id: 2, name: "Jane", age: 15, status: "active" },
  { _id: 3, name: "Bob", age: 25, status: "inactive" },
];
const sales = [
  { _id: 1, item: "apple", category: "fruit", price: 2, quantity: 10 },
  { _id: 2, item: "pear", category: "fruit", price: 3, quantity: 5 },
  { _id: 3, item: "carrot", category: "vegetable", price: 1, quantity: 20 },
];

export const AGGREGATION_STAGE_EXAMPLES: Record<string, StageExample> = {
  $match: {
    stage: stage("$match", { status: "active", age: { $gt: 18 } }),
    sampleData: people,
    description:
      "Filters documents to pass only those that match the specified condition(s). In this example, it matches documents where status is 'active' and age is greater than 18.",
    expectedOutput: [people[0]],
  },
  $group: {
    stage: stage("$group", { _id: "$category", totalQuantity: { $sum: "$quantity" } }),
    sampleData: sales,
    description: "Groups documents by a key and accumulates values per group. Here the sales are grouped by category and their quantities summed.",
    expectedOutput: [
      { _id: "fruit", totalQuantity: 15 },
      { _id: "vegetable", totalQuantity: 20 },
    ],
  },
  $project: {
    stage: stage("$project", { _id: 0, name: 1, isAdult: { $gte: ["$age", 18] } }),
    sampleData: people.slice(0, 2),
    description: "Reshapes each document: keeps name, drops _id and adds a computed isAdult field.",
    expectedOutput: [
      { name: "John", isAdult: true },
      { name: "Jane", isAdult: false },
    ],
  },
  $sort: {
    stage: stage("$sort", { age: -1 }),
    sampleData: people,
    description: "Orders documents by one or more fields. Here by age, oldest first.",
    expectedOutput: [people[2], people[0], people[1]],
  },
  $limit: {
    stage: stage("$limit", "2"),
    sampleData: people,
    description: "Passes on only the first given number of documents. Here the first two.",
    expectedOutput: people.slice(0, 2),
  },
  $skip: {
    stage: stage("$skip", "2"),
    sampleData: people,
    description: "Leaves out the first given number of documents. Here the first two are skipped.",
    expectedOutput: people.slice(2),
  },
  $lookup: {
    stage: stage("$lookup", { from: "customers", localField: "customerId", foreignField: "_id", as: "customer" }),
    sampleData: [{ _id: 10, customerId: 1, total: 30 }],
    description:
      "Joins documents of another collection. The collection customers holds { _id: 1, name: 'Ada' }; each order receives the customers whose _id equals its customerId.",
    expectedOutput: [{ _id: 10, customerId: 1, total: 30, customer: [{ _id: 1, name: "Ada" }] }],
  },
  $unwind: {
    stage: stage("$unwind", '"$tags"'),
    sampleData: [{ _id: 1, tags: ["red", "blue"] }],
    description: "Outputs one document per element of an array field. Here one document per tag.",
    expectedOutput: [
      { _id: 1, tags: "red" },
      { _id: 1, tags: "blue" },
    ],
  },
  $addFields: {
    stage: stage("$addFields", { total: { $multiply: ["$price", "$quantity"] } }),
    sampleData: sales.slice(0, 1),
    description: "Adds fields to each document. Here the total of price times quantity.",
    expectedOutput: [{ ...sales[0], total: 20 }],
  },
  $count: {
    stage: stage("$count", '"activeUsers"'),
    sampleData: people.slice(0, 2),
    description: "Outputs one document with the number of documents that reached the stage.",
    expectedOutput: [{ activeUsers: 2 }],
  },
  $replaceRoot: {
    stage: stage("$replaceRoot", { newRoot: "$address" }),
    sampleData: [{ _id: 1, name: "John", address: { city: "Oslo", zip: "0150" } }],
    description: "Replaces each document by one of its embedded documents. Here by the address.",
    expectedOutput: [{ city: "Oslo", zip: "0150" }],
  },
  $merge: {
    stage: stage("$merge", { into: "totals", whenMatched: "merge", whenNotMatched: "insert" }),
    sampleData: [{ _id: "fruit", quantity: 15 }],
    description: "Writes the results into another collection, merging documents with the same _id and inserting the others.",
    expectedOutput: [
      { _id: "fruit", quantity: 15, updated: true },
      { _id: "vegetable", quantity: 20 },
    ],
  },
  $out: {
    stage: stage("$out", '"archive"'),
    sampleData: people.slice(2),
    description: "Writes the results into a collection, replacing whatever it held.",
    expectedOutput: people.slice(2),
  },
  $facet: {
    stage: stage("$facet", { adults: [{ $match: { age: { $gte: 18 } } }, { $count: "n" }], names: [{ $project: { _id: 0, name: 1 } }] }),
    sampleData: people.slice(0, 2),
    description: "Runs several pipelines over the same documents and outputs their results side by side.",
    expectedOutput: [{ adults: [{ n: 1 }], names: [{ name: "John" }, { name: "Jane" }] }],
  },
  $bucket: {
    stage: stage("$bucket", { groupBy: "$age", boundaries: [0, 18, 65], default: "other", output: { count: { $sum: 1 } } }),
    sampleData: people,
    description: "Groups documents into ranges of a field. Here ages below 18 and from 18 to 64.",
    expectedOutput: [
      { _id: 0, count: 1 },
      { _id: 18, count: 2 },
    ],
  },
  $bucketAuto: {
    stage: stage("$bucketAuto", { groupBy: "$price", buckets: 2 }),
    sampleData: sales,
    description: "Groups documents into the given number of ranges, chosen so that each holds about as many documents.",
    expectedOutput: [
      { _id: { min: 1, max: 3 }, count: 2 },
      { _id: { min: 3, max: 3 }, count: 1 },
    ],
  },
  $sortByCount: {
    stage: stage("$sortByCount", '"$category"'),
    sampleData: sales,
    description: "Groups documents by a value and orders the groups by their size, largest first.",
    expectedOutput: [
      { _id: "fruit", count: 2 },
      { _id: "vegetable", count: 1 },
    ],
  },
  $unionWith: {
    stage: stage("$unionWith", { coll: "archive" }),
    sampleData: [{ _id: 1, name: "John" }],
    description: "Adds the documents of another collection. The collection archive holds { _id: 9, name: 'Old' }; it follows the input documents.",
    expectedOutput: [
      { _id: 1, name: "John" },
      { _id: 9, name: "Old" },
    ],
  },
};
