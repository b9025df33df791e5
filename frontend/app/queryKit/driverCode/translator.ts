// The driver-code translator: shell values to each driver's own syntax, with the
// imports the written code needs. Go's helper declarations come first, each
// block once, on the lines before the expression.
import { Emission, type TargetWriter, type TranslatorTarget } from "./emission.ts";
import { readShellValue, type BsonValue } from "./shellValue.ts";
import { csharp } from "./targets/csharp.ts";
import { go } from "./targets/go.ts";
import { java } from "./targets/java.ts";
import { javascript } from "./targets/javascript.ts";
import { python } from "./targets/python.ts";
import { rust } from "./targets/rust.ts";

export type { TranslatorTarget } from "./emission.ts";

const WRITERS: Record<TranslatorTarget, TargetWriter> = { python, javascript, java, csharp, go, rust };

export interface Translation {
  code: string;
  /** Import lines (Go: an import block) in the target's own form; empty when none. */
  imports: string;
}

export function translateValue(value: BsonValue, target: TranslatorTarget, options: { builders?: boolean } = {}): Translation {
  const writer = WRITERS[target];
  const out = new Emission();
  const expression =
    options.builders && writer.builders && value.kind === "document"
      ? writer.builders(value, out)
      : (writer.top ?? writer.value)(value, out);
  const declarations = [...out.declarations.values()];
  const code = declarations.length > 0 ? `${declarations.join("\n\n")}\n${expression}` : expression;
  return { code, imports: writer.importText(out) };
}

/** Reads shell text and translates it; a text that does not read throws the reader's message. */
export function translateShell(text: string, target: TranslatorTarget, options: { builders?: boolean } = {}): Translation {
  return translateValue(readShellValue(text), target, options);
}
