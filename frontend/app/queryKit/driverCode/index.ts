export { transpileQuery, TRANSPILE_MESSAGES, PROTECTED_URI, type TranspileRequest, type TranspileResult } from "./transpileQuery.ts";
export { SUPPORTED_LANGUAGES, getLanguageDefinition, outputLanguageToDisplayName, displayNameToOutputLanguage, type OutputLanguage, type LanguageDefinition } from "./languages.ts";
export { queryInputForFind, pipelineInputForStages, exportConnectionInfo, getMainInputString, basicPrettify, countAggregationStages, type ExportInput } from "./exportInput.ts";
export { translateShell, translateValue, type Translation, type TranslatorTarget } from "./translator.ts";
