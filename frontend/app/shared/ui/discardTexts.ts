// The one wording of the "discard unsaved changes" question, shared by Settings,
// the main application's report tabs and the report app itself.
export const DISCARD_TEXTS = {
  title: "Discard unsaved changes?",
  keepEditing: "Keep editing",
  discard: "Discard changes",
} as const;

export const REPORT_DISCARD_TEXTS = {
  ...DISCARD_TEXTS,
  leave: "Your changes to this report have not been saved. Leaving now will discard them.",
  switchReport: "Your changes to this report have not been saved. Opening another report will discard them.",
} as const;
