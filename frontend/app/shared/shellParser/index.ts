export { MongoOperation, MONGO_OPERATIONS, type ParsedQuery, type CapturedCall } from "./operations.ts";
export { MongoQueryParser, extractCollectionName } from "./mongoQueryParser.ts";
export { parseMongoObjectLiteral, parseMongoLiteral, LITERAL_MESSAGES, type ObjectLiteralOptions } from "./objectLiteral.ts";
export { toShellText, shellConstructors, INVALID_DATE_FOR_QUERY } from "./shellValues.ts";
export { parseShellScript, shellScriptThread, PARSE_TIME_LIMIT_MS, TIME_LIMIT_MESSAGE } from "./scriptParser.ts";
