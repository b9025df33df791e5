// Which of a plan's field paths an export takes unless the user picks otherwise. The plan lists
// an embedded document and its fields alike ("sub", "sub.k"); taking both writes the data twice.

/** True when `field` lies inside another listed field ("sub.k" inside "sub"). */
const nestedIn = (field: string, listed: ReadonlySet<string>) => {
  for (let dot = field.indexOf("."); dot > 0; dot = field.indexOf(".", dot + 1)) {
    if (listed.has(field.slice(0, dot))) return true;
  }
  return false;
};

/** The fields that are not part of another listed field, in the plan's order. */
export function outermostFields(fields: readonly string[]): string[] {
  const listed = new Set(fields);
  return fields.filter((field) => !nestedIn(field, listed));
}
