// String literals as each target language reads them. Each writer walks code
// points, so a pair of surrogates stays one character and a lone one is visible.

type Escape = (codePoint: number, next: number | undefined) => string | null;

function* codePoints(text: string): Generator<number> {
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    const low = text.charCodeAt(i + 1);
    if (unit >= 0xd800 && unit <= 0xdbff && low >= 0xdc00 && low <= 0xdfff) {
      yield (unit - 0xd800) * 0x400 + (low - 0xdc00) + 0x10000;
      i++;
    } else yield unit;
  }
}

const isLoneSurrogate = (codePoint: number) => codePoint >= 0xd800 && codePoint <= 0xdfff;
const isControl = (codePoint: number) => codePoint < 0x20 || (codePoint >= 0x7f && codePoint <= 0x9f);
const hex = (codePoint: number, width: number) => codePoint.toString(16).toUpperCase().padStart(width, "0");

function literal(text: string, quote: string, escape: Escape): string {
  const points = [...codePoints(text)];
  let out = quote;
  points.forEach((codePoint, index) => {
    out += escape(codePoint, points[index + 1]) ?? String.fromCodePoint(codePoint);
  });
  return out + quote;
}

const COMMON: Record<number, string> = { 0x5c: "\\\\", 0x0a: "\\n", 0x0d: "\\r", 0x09: "\\t" };
// Backspace and form feed have short escapes in every target but Rust.
const SHORT: Record<number, string> = { ...COMMON, 0x08: "\\b", 0x0c: "\\f" };

export function pythonString(text: string): string {
  return literal(text, "'", (c) => {
    if (c === 0x27) return "\\'";
    if (SHORT[c]) return SHORT[c]!;
    if (isControl(c)) return `\\x${hex(c, 2).toLowerCase()}`;
    if (isLoneSurrogate(c) || c === 0x2028 || c === 0x2029) return `\\u${hex(c, 4).toLowerCase()}`;
    return null;
  });
}

export function javascriptString(text: string): string {
  return literal(text, "'", (c) => {
    if (c === 0x27) return "\\'";
    if (SHORT[c]) return SHORT[c]!;
    if (isControl(c)) return `\\x${hex(c, 2)}`;
    if (isLoneSurrogate(c) || c === 0x2028 || c === 0x2029) return `\\u${hex(c, 4)}`;
    return null;
  });
}

// Java turns \uXXXX into a character before it reads the literal, so no escape
// may stand for a line break or a quote; only controls and lone surrogates use it.
export function javaString(text: string): string {
  return literal(text, '"', (c) => {
    if (c === 0x22) return '\\"';
    if (SHORT[c]) return SHORT[c]!;
    if (isControl(c) || isLoneSurrogate(c)) return `\\u${hex(c, 4)}`;
    return null;
  });
}

export function csharpString(text: string): string {
  return literal(text, '"', (c) => {
    if (c === 0x22) return '\\"';
    if (SHORT[c]) return SHORT[c]!;
    // U+0085, U+2028 and U+2029 end a line in C# source.
    if (isControl(c) || isLoneSurrogate(c) || c === 0x2028 || c === 0x2029) return `\\u${hex(c, 4)}`;
    return null;
  });
}

// Go has no escape for a surrogate: a lone one is written as the three bytes
// that stand for it, so the data still round-trips byte for byte.
export function goString(text: string): string {
  return literal(text, '"', (c) => {
    if (c === 0x22) return '\\"';
    if (SHORT[c]) return SHORT[c]!;
    if (c < 0x80 && isControl(c)) return `\\x${hex(c, 2).toLowerCase()}`;
    if (isControl(c) || c === 0xfeff) return `\\u${hex(c, 4).toLowerCase()}`;
    if (isLoneSurrogate(c)) {
      return [0xe0 | (c >> 12), 0x80 | ((c >> 6) & 0x3f), 0x80 | (c & 0x3f)].map((b) => `\\x${hex(b, 2).toLowerCase()}`).join("");
    }
    return null;
  });
}

// Rust escapes are \n, \r, \t, \\, \", \0 and \u{...}; a Rust string cannot hold
// a lone surrogate, so one becomes U+FFFD as every UTF-8 encoder writes it.
export function rustString(text: string): string {
  return literal(text, '"', (c) => {
    if (c === 0x22) return '\\"';
    if (COMMON[c]) return COMMON[c]!;
    if (c === 0) return "\\0";
    if (isControl(c)) return `\\u{${c.toString(16)}}`;
    if (isLoneSurrogate(c)) return "\\u{fffd}";
    return null;
  });
}

export const STRING_WRITERS = {
  python: pythonString,
  javascript: javascriptString,
  java: javaString,
  csharp: csharpString,
  go: goString,
  rust: rustString,
} as const;
