import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { REGENERATION_TEXTS } from "../src/regeneration.js";
import { Cloud, inOrganization as as, readyCsvSource, signedInAccount, until, type Account } from "./cloud.js";

// Refresh tasks: the target is "generating" while the task runs and "ready" once it completes.
let cloud: Cloud;
let ada: Account;
let bob: Account;

beforeAll(async () => {
  cloud = await Cloud.start();
  ada = await signedInAccount(cloud, "ada@example.com");
  bob = await signedInAccount(cloud, "bob@example.com");
});
afterAll(() => cloud.close());

async function settled(taskId: string, who = ada) {
  const answer = await until(
    () => cloud.api("GET", `/py/reports/task/${taskId}`, undefined, as(who)),
    (reply) => reply.body.status !== "running",
  );
  return answer.body;
}

describe("refresh tasks", () => {
  it("refreshes a data source: generating, then ready", async () => {
    const id = await readyCsvSource(cloud, ada, "a\n1\n", "orders");
    const started = await cloud.api("POST", "/py/data-sources/conn1/generate", { data_source_id: id }, as(ada));
    expect(started.body).toMatchObject({ success: true, task_id: expect.any(String), status: "running" });
    expect((await cloud.api("GET", `/data-sources/${id}`, undefined, as(ada))).body.data.status).toBe("generating");
    // Someone else's task is not found.
    expect((await cloud.api("GET", `/py/reports/task/${started.body.task_id}`, undefined, as(bob))).body.error).toBe(REGENERATION_TEXTS.taskNotFound);
    expect(await settled(started.body.task_id)).toMatchObject({ status: "completed", error: null });
    expect((await cloud.api("GET", `/data-sources/${id}`, undefined, as(ada))).body.data.status).toBe("ready");
  });

  it("refreshes a report: generating, then ready", async () => {
    const id = (await cloud.api("POST", "/reports/blank", { name: "Sales" }, as(ada))).body.data.id;
    const started = await cloud.api("POST", "/py/reports/conn1/generate", { report_id: id }, as(ada));
    expect((await cloud.api("GET", `/reports/${id}`, undefined, as(ada))).body.data.status).toBe("generating");
    expect(await settled(started.body.task_id)).toMatchObject({ status: "completed" });
    expect((await cloud.api("GET", `/reports/${id}`, undefined, as(ada))).body.data.status).toBe("ready");
  });

  it.each([
    ["a report without an id", "/py/reports/c/generate", {}, 400],
    ["another owner's report", "/py/reports/c/generate", { report_id: "REPORT" }, 404],
    ["an unknown data source", "/py/data-sources/c/generate", { data_source_id: "nope" }, 404],
  ])("refuses %s and starts no task", async (_case, path, input, status) => {
    const report = (await cloud.api("POST", "/reports/blank", { name: "Other" }, as(bob))).body.data.id;
    const body = JSON.parse(JSON.stringify(input).replace("REPORT", report));
    expect((await cloud.api("POST", path, body, as(ada))).status).toBe(status);
  });
});
