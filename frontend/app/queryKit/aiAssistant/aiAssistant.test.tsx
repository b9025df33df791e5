// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import * as contexts from "./api/aiContextService.ts";
import * as ai from "./api/aiService.ts";
import * as toasts from "../../shared/toast/toastCenter.ts";
import { AiAssistantDialog } from "./AiAssistantDialog.tsx";
import { applyAiFindQuery, applyAiPipeline } from "./applyAiQuery.ts";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function Harness({ onApply = () => undefined, onClose }: { onApply?: (query: unknown) => void; onClose?: () => void }) {
  const [question, setQuestion] = useState("");
  const [open, setOpen] = useState(true);
  return (
    <AiAssistantDialog open={open} onClose={onClose ?? (() => setOpen(false))} queryType="find" connectionId="c1" database="shop" collectionName="orders" question={question} onQuestionChange={setQuestion} onApplyQuery={onApply} />
  );
}

const FOUND = { filter: { a: 1 }, projection: {}, sort: {}, limit: 100, skip: 0, originalShellString: "db.orders.find({ a: 1 })" };
const useButton = () => screen.getByRole("button", { name: "Use in editor" }) as HTMLButtonElement;

describe("AiAssistantDialog", () => {
  it("disables Use in editor when a setting changes after generating", async () => {
    vi.spyOn(contexts, "fetchFindContext").mockResolvedValue({ total_documents_in_collection: 3 });
    vi.spyOn(ai, "generateAiQuery").mockResolvedValue(FOUND);
    const onApply = vi.fn();
    render(<Harness onApply={onApply} onClose={() => undefined} />);
    expect(await screen.findByText("Context ready · Review the query before using it.")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Describe your query"), { target: { value: "where a is 1" } });
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    expect((await screen.findByTestId("ai-query-preview")).textContent).toBe("db.orders.find({ a: 1 })");
    expect(useButton().disabled).toBe(false);

    fireEvent.click(screen.getByRole("button", { name: "Context" }));
    fireEvent.click(screen.getByLabelText("Include field statistics", { exact: false }));
    fireEvent.click(screen.getByRole("button", { name: "Back to question" }));
    expect(screen.getByText("Question or context changed. Generate again to use an updated query.")).toBeTruthy();
    expect(useButton().disabled).toBe(true);
    expect(screen.getByTestId("ai-context-status").textContent).toContain("Settings changed.");
  });

  it("keeps the newer context when an older load answers last", async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    vi.spyOn(contexts, "fetchFindContext").mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    render(<Harness onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Context" }));
    fireEvent.click(screen.getByRole("button", { name: "Refresh context" }));
    await act(async () => second.resolve({ total_documents_in_collection: 2 }));
    await act(async () => first.resolve({ total_documents_in_collection: 1 }));
    expect(await screen.findByText("Context ready · 2 documents")).toBeTruthy();
  });

  it("counts the documents the context was built from, not the whole collection", async () => {
    vi.spyOn(contexts, "fetchFindContext").mockResolvedValue({ total_documents_in_collection: 1200, sample_size: 50 });
    render(<Harness onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Context" }));
    expect(await screen.findByText("Context ready · 50 documents")).toBeTruthy();
  });

  it("says the generator did not understand a question no rule reads", async () => {
    vi.spyOn(contexts, "fetchFindContext").mockResolvedValue({ total_documents_in_collection: 3, sample_size: 3 });
    vi.spyOn(ai, "generateAiQuery").mockRejectedValue(new ai.AiRequestError("AI request failed", 422, "AI_QUESTION_NOT_UNDERSTOOD", { code: "AI_QUESTION_NOT_UNDERSTOOD" }));
    render(<Harness onClose={() => undefined} />);
    await screen.findByText("Context ready · Review the query before using it.");
    fireEvent.change(screen.getByLabelText("Describe your query"), { target: { value: "tell me a joke" } });
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    expect(await screen.findByText("AI did not understand the question")).toBeTruthy();
    expect(screen.getByText("Rephrase the question with the collection’s field names, then generate again. Your question and context are kept.")).toBeTruthy();
    expect(screen.queryByText("Reload the collection context and retry. Your question is kept.")).toBeNull();
  });

  it("ignores a reply that arrives after closing", async () => {
    vi.spyOn(contexts, "fetchFindContext").mockResolvedValue({ total_documents_in_collection: 3 });
    const reply = deferred<typeof FOUND>();
    vi.spyOn(ai, "generateAiQuery").mockReturnValue(reply.promise);
    const onApply = vi.fn();
    render(<Harness onApply={onApply} />);
    await screen.findByText("Context ready · Review the query before using it.");
    fireEvent.change(screen.getByLabelText("Describe your query"), { target: { value: "where a is 1" } });
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await act(async () => reply.resolve(FOUND));
    expect(screen.queryByTestId("ai-query-preview")).toBeNull();
    expect(onApply).not.toHaveBeenCalled();
  });
});

describe("apply hooks", () => {
  it("turns an empty pipeline into one $match on _id existence and selects it", () => {
    const toast = vi.spyOn(toasts, "toast").mockReturnValue({} as never);
    const setStages = vi.fn();
    const setActiveStageIndex = vi.fn();
    expect(applyAiPipeline({ setStages, setActiveStageIndex }, [], 42)).toBe(true);
    expect(setStages).toHaveBeenCalledWith([{ id: "ai-default-42", operator: "$match", query: '{\n  "_id": {\n    "$exists": true\n  }\n}', enabled: true, error: "" }]);
    expect(setActiveStageIndex).toHaveBeenCalledWith(0);
    expect(toast).toHaveBeenCalledWith(expect.objectContaining({ title: "AI pipeline applied", description: "Added 1 stages to the editor. Choose Execute when you are ready." }));
  });

  it("fills the fields from a find, switches automatic runs off, and refuses a non-object", () => {
    const toast = vi.spyOn(toasts, "toast").mockReturnValue({} as never);
    const input = {
      queryState: { query: "{}", projection: "{}", sort: "{}", limit: "", skip: "" },
      setQueryState: vi.fn(),
      setRawQuery: vi.fn(),
      setPageLimit: vi.fn(),
      setCurrentPage: vi.fn(),
      setLastChangedBy: vi.fn(),
      setShouldAutoExecute: vi.fn(),
      database: "shop",
      collection: "orders",
    };
    expect(applyAiFindQuery(input, { filter: '{"a": 1}', projection: {}, sort: { b: -1 }, limit: 5, skip: 2 })).toBe(true);
    expect(input.setQueryState).toHaveBeenCalledWith({ query: "{a: 1}", projection: "{}", sort: "{b: -1}", limit: "5", skip: "2" });
    expect(input.setShouldAutoExecute).toHaveBeenCalledWith(false);
    expect(input.setLastChangedBy).toHaveBeenCalledWith("text");
    expect(input.setRawQuery).toHaveBeenCalledWith(expect.objectContaining({ type: "query", dbName: "shop", rawBackup: "{a: 1}" }));
    expect(applyAiFindQuery(input, "nope")).toBe(false);
    expect(toast).toHaveBeenLastCalledWith(expect.objectContaining({ title: "Error applying AI query" }));
  });
});
