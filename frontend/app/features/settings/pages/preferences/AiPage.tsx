import { SectionCard } from "../kit/SectionCard.tsx";

export function AiPage() {
  return (
    <SectionCard title="What the AI assistant sends" description="The assistant runs only when you ask it to generate a query. Nothing is sent in the background.">
      <p>Each time you generate a query, Tarnwick sends:</p>
      <ul>
        <li>The request you typed and whether you want a find query or an aggregation pipeline.</li>
        <li>
          The database and collection names, and the collection’s structure: field names and types inferred from a sample of documents. For aggregations, the
          collections you selected and any relationships inferred between them.
        </li>
        <li>
          Sample documents — unless you choose <em>Exclude sample documents</em>. Long strings and arrays can be shortened first.
        </li>
        <li>Field statistics such as minimums, maximums and unique counts, only if you include them. These can contain field values.</li>
      </ul>
      <p>
        You choose these options in the AI generator panel each time; they aren’t saved as defaults in Settings. Your database credentials and connection strings are
        never sent, and the generated query only runs when you run it.
      </p>
    </SectionCard>
  );
}
