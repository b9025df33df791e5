// The eight targets of the driver-code export, each tied to the translator
// target of its highlight language.
import type { TranslatorTarget } from "./emission.ts";

export type OutputLanguage = "python" | "python_motor" | "nodejs" | "nodejs_mongoose" | "java" | "csharp" | "go" | "rust";

export interface LanguageDefinition {
  id: OutputLanguage;
  displayName: string;
  highlightLanguage: TranslatorTarget;
}

export const SUPPORTED_LANGUAGES: readonly LanguageDefinition[] = [
  { id: "python", displayName: "Python", highlightLanguage: "python" },
  { id: "python_motor", displayName: "Python (Motor)", highlightLanguage: "python" },
  { id: "nodejs", displayName: "Node.js", highlightLanguage: "javascript" },
  { id: "nodejs_mongoose", displayName: "Node.js (Mongoose)", highlightLanguage: "javascript" },
  { id: "java", displayName: "Java", highlightLanguage: "java" },
  { id: "csharp", displayName: "C#", highlightLanguage: "csharp" },
  { id: "go", displayName: "Go", highlightLanguage: "go" },
  { id: "rust", displayName: "Rust", highlightLanguage: "rust" },
];

export function getLanguageDefinition(id: string): LanguageDefinition | undefined {
  return SUPPORTED_LANGUAGES.find((language) => language.id === id);
}

export function outputLanguageToDisplayName(id: string): string | undefined {
  return getLanguageDefinition(id)?.displayName;
}

export function displayNameToOutputLanguage(displayName: string): OutputLanguage | undefined {
  return SUPPORTED_LANGUAGES.find((language) => language.displayName === displayName)?.id;
}
