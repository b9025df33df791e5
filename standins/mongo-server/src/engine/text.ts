// $text over a collection's text index: the server's tokenising (delimiters split, lower case, diacritics
// folded, English stop words dropped, Porter2 stemming), terms, phrases and negations, and its textScore.
import type { Document } from "bson";
import stem from "wink-porter2-stemmer";
import { isPlainObject } from "../bson/values.js";
import { fail, MongoError } from "../errors.js";
import type { IndexSpec } from "./index_definition.js";

// The English stop words a text index leaves out.
const ENGLISH_STOP_WORDS = new Set(`a about above after again against all am an and any are aren't as at be because been before
being below between both but by can't cannot could couldn't did didn't do does doesn't doing don't down during each
few for from further had hadn't has hasn't have haven't having he he'd he'll he's her here here's hers herself him
himself his how how's i i'd i'll i'm i've if in into is isn't it it's its itself let's me more most mustn't my myself
no nor not of off on once only or other ought our ours ourselves out over own same shan't she she'd she'll she's
should shouldn't so some such than that that's the their theirs them themselves then there there's these they
they'd they'll they're they've this those through to too under until up very was wasn't we we'd we'll we're we've
were weren't what what's when when's where where's which while who who's whom why why's with won't would wouldn't
you you'd you'll you're you've your yours yourself yourselves`.split(/\s+/));

type Language = "english" | "none";

function languageOf(name: unknown): Language | undefined {
  if (name === "english" || name === "en") return "english";
  if (name === "none") return "none";
  return undefined;
}

interface Sensitivity {
  caseSensitive: boolean;
  diacriticSensitive: boolean;
}

const INSENSITIVE: Sensitivity = { caseSensitive: false, diacriticSensitive: false };

const fold = (text: string, s: Sensitivity) => {
  const plain = s.diacriticSensitive ? text : text.normalize("NFD").replace(/\p{M}+/gu, "").normalize("NFC");
  return s.caseSensitive ? plain : plain.toLowerCase();
};

// Letters, digits, marks and "_" make words; everything else (spaces, punctuation, dashes, quotes) splits them.
const WORD = /[\p{L}\p{N}\p{M}_]+/gu;

const words = (text: string) => text.match(WORD) ?? [];

// A word starting just where the search is read.
const WORD_AT = /[\p{L}\p{N}\p{M}_]+/uy;

// A word as the index keeps it, or undefined for a stop word. A case-sensitive term keeps the word's own case
// over the stem's length.
function termOf(word: string, language: Language, s: Sensitivity): string | undefined {
  const folded = fold(word, s);
  const lower = folded.toLowerCase();
  if (language === "english" && ENGLISH_STOP_WORDS.has(lower)) return undefined;
  const stemmed = language === "english" ? stem(lower) : lower;
  if (!s.caseSensitive) return stemmed;
  return lower.startsWith(stemmed) ? folded.slice(0, stemmed.length) : stemmed;
}

export const termsOf = (text: string, language: Language, s: Sensitivity = INSENSITIVE): string[] =>
  words(text).map((w) => termOf(w, language, s)).filter((t): t is string => t !== undefined);

interface ParsedSearch {
  terms: string[];
  negatedTerms: string[];
  phrases: string[];
  negatedPhrases: string[];
}

// The server's reading of $search: words are alternatives, "quoted phrases" must all be there, and a "-" that
// starts a word or a phrase rules it out. The words of a phrase count as terms too.
function parseSearch(search: string): { words: { word: string; negated: boolean }[]; phrases: { text: string; negated: boolean }[] } {
  const found: { word: string; negated: boolean }[] = [];
  const phrases: { text: string; negated: boolean }[] = [];
  let phraseStart = -1;
  let phraseNegated = false;
  let negateNext = false;
  let afterSpace = true;
  for (let i = 0; i < search.length;) {
    const ch = search[i];
    if (ch === '"') {
      if (phraseStart < 0) {
        phraseStart = i + 1;
        phraseNegated = negateNext;
      } else {
        phrases.push({ text: search.slice(phraseStart, i), negated: phraseNegated });
        phraseStart = -1;
      }
      negateNext = false;
      afterSpace = false;
      i++;
      continue;
    }
    WORD_AT.lastIndex = i;
    const m = WORD_AT.exec(search);
    if (m) {
      if (phraseStart < 0 || !phraseNegated) found.push({ word: m[0], negated: phraseStart < 0 && negateNext });
      negateNext = false;
      afterSpace = false;
      i += m[0].length;
      continue;
    }
    negateNext = ch === "-" && afterSpace && phraseStart < 0;
    afterSpace = /\s/u.test(ch);
    i++;
  }
  if (phraseStart >= 0) phrases.push({ text: search.slice(phraseStart), negated: phraseNegated });
  return { words: found, phrases };
}

function parsedSearch(search: string, language: Language, s: Sensitivity): ParsedSearch {
  const { words: found, phrases } = parseSearch(search);
  const unique = (xs: (string | undefined)[]) => [...new Set(xs.filter((x): x is string => x !== undefined))];
  return {
    terms: unique(found.filter((w) => !w.negated).map((w) => termOf(w.word, language, s))),
    negatedTerms: unique(found.filter((w) => w.negated).map((w) => termOf(w.word, language, s))),
    phrases: phrases.filter((p) => !p.negated && p.text.trim()).map((p) => fold(p.text, s)),
    negatedPhrases: phrases.filter((p) => p.negated && p.text.trim()).map((p) => fold(p.text, s)),
  };
}

// The strings a text index takes from a document, each with its field's weight: named fields, or every string
// under the wildcard "$**".
function weightedStrings(doc: unknown, spec: IndexSpec): { text: string; weight: number }[] {
  const weights = (spec.weights ?? {}) as Record<string, number>;
  const out: { text: string; weight: number }[] = [];
  const wildcard = "$**" in weights;
  const walk = (v: unknown, path: string, weight: number | undefined) => {
    if (typeof v === "string") {
      if (weight !== undefined) out.push({ text: v, weight });
    } else if (Array.isArray(v)) {
      for (const x of v) walk(x, path, weight);
    } else if (isPlainObject(v)) {
      for (const [k, x] of Object.entries(v)) {
        const sub = path ? `${path}.${k}` : k;
        const w = weights[sub] !== undefined ? Number(weights[sub]) : weight ?? (wildcard ? Number(weights["$**"]) : undefined);
        if (w !== undefined || Object.keys(weights).some((f) => f.startsWith(`${sub}.`))) walk(x, sub, w);
      }
    }
  };
  walk(doc, "", undefined);
  return out;
}

// Each term's score in one field value: repeats count less and less (1, 1/2, 1/4 ...), the term's share of the
// value's words raises it by up to half, an exact whole-value match by a tenth, all times the field's weight.
function addStringScores(text: string, weight: number, language: Language, scores: Map<string, number>): void {
  const terms = termsOf(text, language);
  const seen = new Map<string, { count: number; freq: number; exp: number }>();
  for (const term of terms) {
    const data = seen.get(term) ?? { count: 0, freq: 0, exp: 0 };
    data.exp = data.exp === 0 ? 1 : data.exp * 2;
    data.count += 1;
    data.freq += 1 / data.exp;
    seen.set(term, data);
  }
  for (const [term, data] of seen) {
    const coefficient = (0.5 * data.count) / terms.length + 0.5;
    const adjustment = text.length === term.length && text.toLowerCase() === term ? 1.1 : 1;
    scores.set(term, (scores.get(term) ?? 0) + weight * data.freq * coefficient * adjustment);
  }
}

export interface TextSearch {
  // The document's score, or undefined when it does not match.
  score(doc: Document): number | undefined;
}

const BOOLEAN_OPTIONS = ["$caseSensitive", "$diacriticSensitive"] as const;

// A $text query against the collection's text index.
export function compileTextSearch(spec: unknown, index: IndexSpec | undefined): TextSearch {
  if (!isPlainObject(spec)) fail("BadValue", "$text expects an object");
  if (typeof spec.$search !== "string") fail("BadValue", "$search required to be a string");
  for (const key of Object.keys(spec)) {
    if (key !== "$search" && key !== "$language" && !(BOOLEAN_OPTIONS as readonly string[]).includes(key)) fail("BadValue", `extra fields in $text: ${key}`);
  }
  for (const key of BOOLEAN_OPTIONS) {
    if (spec[key] !== undefined && typeof spec[key] !== "boolean") fail("BadValue", `${key} requires a boolean value`);
  }
  if (spec.$language !== undefined && typeof spec.$language !== "string") fail("BadValue", "$language requires a string value");
  if (!index) fail("IndexNotFound", "text index required for $text query");
  const queryLanguage = languageOf(spec.$language ?? index.default_language);
  if (!queryLanguage) fail("BadValue", `unsupported language: "${String(spec.$language)}" for text index version 3`);
  const sensitivity: Sensitivity = { caseSensitive: spec.$caseSensitive === true, diacriticSensitive: spec.$diacriticSensitive === true };
  const sensitive = sensitivity.caseSensitive || sensitivity.diacriticSensitive;
  const query = parsedSearch(spec.$search, queryLanguage, sensitivity);
  // Scores come from the index's own terms, always folded; a sensitive search then also checks the exact terms.
  const scoring = sensitive ? parsedSearch(spec.$search, queryLanguage, INSENSITIVE).terms : query.terms;
  const override = String(index.language_override ?? "language");
  return {
    score(doc) {
      if (query.terms.length === 0) return undefined;
      const language = languageOf(doc[override]) ?? languageFor(index.default_language);
      const strings = weightedStrings(doc, index);
      const scores = new Map<string, number>();
      for (const { text, weight } of strings) addStringScores(text, weight, language, scores);
      const exact = sensitive ? new Set(strings.flatMap(({ text }) => termsOf(text, language, sensitivity))) : new Set(scores.keys());
      if (!query.terms.some((t) => exact.has(t))) return undefined;
      if (query.negatedTerms.some((t) => exact.has(t))) return undefined;
      const folded = query.phrases.length || query.negatedPhrases.length ? strings.map(({ text }) => fold(text, sensitivity)) : [];
      if (!query.phrases.every((p) => folded.some((text) => text.includes(p)))) return undefined;
      if (query.negatedPhrases.some((p) => folded.some((text) => text.includes(p)))) return undefined;
      return scoring.reduce((total, t) => total + (scores.get(t) ?? 0), 0);
    },
  };
}

function languageFor(name: unknown): Language {
  const language = languageOf(name);
  if (!language) throw new MongoError(17262, `language override unsupported: ${String(name)}`);
  return language;
}

// Where a filter holds $text: at its top level or in a top-level $and, once. Elsewhere the server refuses it.
export function takeText(filter: Document | undefined): { text?: unknown; rest: Document } {
  if (!filter) return { rest: {} };
  let text: unknown;
  let count = 0;
  const strip = (f: Document, top: boolean): Document => {
    const out: Document = {};
    for (const [k, v] of Object.entries(f)) {
      if (k === "$text") {
        if (!top) fail("BadValue", "$text is not allowed in this context");
        text = v;
        count++;
      } else if (k === "$and" && top && Array.isArray(v)) {
        out.$and = v.map((sub) => (isPlainObject(sub) ? strip(sub, true) : sub));
      } else {
        refuseNested(k, v);
        out[k] = v;
      }
    }
    return out;
  };
  const rest = strip(filter, true);
  if (count > 1) fail("BadValue", "Too many text expressions");
  if (Array.isArray(rest.$and)) rest.$and = rest.$and.filter((sub: unknown) => !isPlainObject(sub) || Object.keys(sub).length > 0);
  if (Array.isArray(rest.$and) && rest.$and.length === 0) delete rest.$and;
  return { text, rest };
}

// $text below the top level: under $or the server would need every other clause indexed, which it cannot here;
// under $nor and anywhere else it is refused outright.
function refuseNested(key: string, value: unknown): void {
  if (!hasText(value)) return;
  if (key === "$or") fail("BadValue", "error processing query: planner returned error :: caused by :: Failed to produce a solution for TEXT under OR - other non-TEXT clauses under OR have to be indexed as well.");
  if (key === "$nor") fail("BadValue", "text expression not allowed in nor");
  fail("BadValue", "$text is not allowed in this context");
}

export function hasText(value: unknown): boolean {
  if (Array.isArray(value)) return value.some(hasText);
  if (!isPlainObject(value)) return false;
  return Object.entries(value).some(([k, v]) => k === "$text" || hasText(v));
}

// The text index of a collection's indexes, if it has one.
export function textIndexOf(specs: IndexSpec[]): IndexSpec | undefined {
  return specs.find((s) => s.key._fts === "text");
}
