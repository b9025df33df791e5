import ExcelJS from "exceljs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bearer, Cloud, inOrganization, settledUpload, signedInAccount, stageUpload, type Account } from "./cloud.js";

let cloud: Cloud;

const account = (email: string) => signedInAccount(cloud, email);
const as = inOrganization;
const stage = (who: Account, bytes: Buffer, format: string, contentType: string, name?: string) => stageUpload(cloud, who, bytes, format, contentType, name);
const settled = (who: Account, id: string) => settledUpload(cloud, who, id);

const CSV = "name,amount,joined,active,\nAda,12,2024-01-02,true,x\nBob,7.5,2024-02-03,false,y\n";

let ada: Account;
let eve: Account;
beforeAll(async () => {
  cloud = await Cloud.start();
  ada = await account("ada@example.com");
  eve = await account("eve@example.com");
});
afterAll(() => cloud.close());

describe("data source uploads", () => {
  it("ingests a CSV through the presigned address into typed columns, with warnings", async () => {
    const { id, key } = await stage(ada, Buffer.from(CSV), "csv", "text/csv");
    const done = await cloud.api("POST", `/data-sources/${id}/upload/complete`, { staging_key: key }, as(ada));
    expect(done.body.data).toMatchObject({ status: "generating", phase: "converting" });
    const status = await settled(ada, id);
    expect(status).toMatchObject({ status: "ready", terminal: true, last_error: null });
    expect(status.data_source.dataframe_schema.columns).toEqual([
      { name: "name", type: "VARCHAR" },
      { name: "amount", type: "DOUBLE" },
      { name: "joined", type: "TIMESTAMP" },
      { name: "active", type: "BOOLEAN" },
      { name: "column_5", type: "VARCHAR" },
    ]);
    expect(status.warnings).toEqual([{ column: "column_5", message: "Column 5 has no name; it is called column_5" }]);
    expect(status.data_source.row_count).toBe(2);

    const listed = (await cloud.api("GET", "/data-sources?search=sal&limit=20", undefined, as(ada))).body.data;
    expect(listed.data_sources.map((d: { id: string }) => d.id)).toContain(id);
    expect(listed.pagination).toMatchObject({ totalPages: 1, hasNextPage: false });
    expect((await cloud.api("GET", "/data-sources?search=nothing-like-it", undefined, as(ada))).body.data.data_sources).toEqual([]);
  });

  it("reads the first sheet of a workbook", async () => {
    const workbook = new ExcelJS.Workbook();
    const sheet = workbook.addWorksheet("First");
    sheet.addRow(["city", "orders", "since"]);
    sheet.addRow(["Oslo", 3, new Date("2024-05-06T00:00:00Z")]);
    sheet.addRow(["Rome", 4, new Date("2024-07-08T00:00:00Z")]);
    workbook.addWorksheet("Second").addRow(["ignored"]);
    const bytes = Buffer.from(await workbook.xlsx.writeBuffer());
    const { id, key } = await stage(ada, bytes, "xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "Cities");
    await cloud.api("POST", `/data-sources/${id}/upload/complete`, { staging_key: key }, as(ada));
    const status = await settled(ada, id);
    expect(status.data_source.dataframe_schema.columns).toEqual([
      { name: "city", type: "VARCHAR" },
      { name: "orders", type: "BIGINT" },
      { name: "since", type: "TIMESTAMP" },
    ]);
  });

  it.each([
    ["an unclosed quote", 'a,b\n1,"2\n', /^Line \d+: /],
    ["a row with a field too many", "a,b\n1,2,3\n", /^Line 2: expected 2 fields but found 3$/],
  ])("fails the ingest on %s, naming the line", async (_case, csv, message) => {
    const { id, key } = await stage(ada, Buffer.from(csv), "csv", "text/csv", "Broken");
    await cloud.api("POST", `/data-sources/${id}/upload/complete`, { staging_key: key }, as(ada));
    const status = await settled(ada, id);
    expect(status).toMatchObject({ status: "error", phase: "failed", error_code: "INGEST_PARSE_ERROR" });
    expect(status.last_error).toMatch(message);
  });

  it("accepts one PUT of the stated type and size before the address expires", async () => {
    const bytes = Buffer.from(CSV);
    const init = (await cloud.api("POST", "/data-sources/upload/init", { name: "Guarded", original_format: "csv", original_filename: "g.csv" }, as(ada))).body.data;
    const sign = async () =>
      (await cloud.api("POST", `/data-sources/${init.id}/upload/presigned-url`, { filename: "g.csv", contentType: "text/csv", size: bytes.length }, as(ada))).body.data
        .presignedUrl as string;
    const put = (url: string, type = "text/csv", body: Buffer = bytes) => fetch(url, { method: "PUT", headers: { "Content-Type": type }, body: new Uint8Array(body) });
    const url = await sign();
    expect((await put(url, "text/plain")).status).toBe(400);
    expect((await put(url, "text/csv", Buffer.from("short"))).status).toBe(400);
    expect((await put(url.replace(/signature=[^&]+/, "signature=forged"))).status).toBe(403);
    expect((await put(url.replace(/expires=\d+/, "expires=99999999999999"))).status).toBe(403);
    expect((await put(url)).status).toBe(200);
    expect((await put(url)).status).toBe(409);
    const late = await sign();
    await cloud.advanceClock(16 * 60 * 1000);
    expect((await put(late)).status).toBe(403);
    await cloud.advanceClock(-16 * 60 * 1000);
  });

  it("replaces a dataset only when the record is unchanged since it was read", async () => {
    const { id, key } = await stage(ada, Buffer.from(CSV), "csv", "text/csv", "Replaced");
    await cloud.api("POST", `/data-sources/${id}/upload/complete`, { staging_key: key }, as(ada));
    const first = await settled(ada, id);
    const next = await cloud.api("POST", `/data-sources/${id}/upload/presigned-url`, { filename: "n.csv", contentType: "text/csv", size: 8 }, as(ada));
    await fetch(next.body.data.presignedUrl, { method: "PUT", headers: { "Content-Type": "text/csv" }, body: "only\n42\n" });
    const stale = await cloud.api("POST", `/data-sources/${id}/upload/update`, { staging_key: next.body.data.key, expected_updated_at: first.data_source.updated_at - 1 }, as(ada));
    expect(stale.status).toBe(409);
    expect(stale.body.code).toBe("STALE_DATA_SOURCE");
    const fresh = await cloud.api("POST", `/data-sources/${id}/upload/update`, { staging_key: next.body.data.key, expected_updated_at: first.data_source.updated_at }, as(ada));
    expect(fresh.status).toBe(200);
    const replaced = await settled(ada, id);
    expect(replaced.data_source.dataframe_schema.columns).toEqual([{ name: "only", type: "BIGINT" }]);
  });
});

describe("data source records", () => {
  it("edits, duplicates, attaches and refuses deleting an attached source by name", async () => {
    const { id, key } = await stage(ada, Buffer.from(CSV), "csv", "text/csv", "Orders");
    await cloud.api("POST", `/data-sources/${id}/upload/complete`, { staging_key: key }, as(ada));
    await settled(ada, id);
    const edited = await cloud.api("PUT", `/data-sources/${id}`, { name: "  Orders 2024 ", description: "All of them" }, as(ada));
    expect(edited.body.data).toMatchObject({ name: "Orders 2024", description: "All of them" });
    expect((await cloud.api("PUT", `/data-sources/${id}`, { name: "  " }, as(ada))).status).toBe(400);

    const copy = (await cloud.api("POST", `/data-sources/${id}/duplicate`, {}, as(ada))).body.data;
    expect(copy).toMatchObject({ name: "Orders 2024 (Copy)", status: "ready", row_count: 2 });

    const report = (await cloud.api("POST", "/reports/blank", { name: "Board" }, as(ada))).body.data;
    const attached = await cloud.api("POST", `/reports/${report.id}/data-sources`, { data_source_id: id, is_primary: true }, as(ada));
    expect(attached.body.data.data_sources).toEqual([expect.objectContaining({ id, is_primary: true, name: "Orders 2024" })]);
    expect((await cloud.api("POST", `/reports/${report.id}/data-sources`, { data_source_id: id }, as(ada))).status).toBe(409);
    expect((await cloud.api("GET", `/data-sources/${id}/attached-reports`, undefined, as(ada))).body.data).toEqual({
      attached_reports: [{ id: report.id, name: "Board" }],
    });

    const refused = await cloud.api("DELETE", `/data-sources/${id}`, undefined, as(ada));
    expect(refused.status).toBe(409);
    expect(refused.body.details).toEqual({ attached_reports: [{ id: report.id, name: "Board" }] });
    expect(refused.body.error).toContain("Board");
    expect((await cloud.api("DELETE", `/data-sources/${copy.id}`, undefined, as(ada))).status).toBe(200);
    expect((await cloud.api("GET", `/data-sources/${copy.id}`, undefined, as(ada))).status).toBe(404);
  });

  it("keeps each organisation's sources to its members", async () => {
    const { id } = await stage(ada, Buffer.from(CSV), "csv", "text/csv", "Private");
    expect((await cloud.api("GET", `/data-sources/${id}`, undefined, as(eve))).status).toBe(404);
    expect((await cloud.api("GET", "/data-sources", undefined, as(eve, ada.ownOrg))).status).toBe(403);
    expect((await cloud.api("GET", "/data-sources", undefined, bearer(eve.token))).status).toBe(400);
    expect((await cloud.api("GET", "/data-sources")).status).toBe(401);
  });
});
