import { describe, expect, it } from "vitest";
import { extractCollectionName, MongoQueryParser, parseMongoObjectLiteral, toShellText } from "./index.ts";

const fails = (text: string) => {
  try {
    MongoQueryParser.parse(text);
  } catch (error) {
    return (error as Error).message;
  }
  return "no error";
};

describe("MongoQueryParser.parse", () => {
  it("turns a lone getCollection into a find with empty filter and projection", () => {
    expect(MongoQueryParser.parse('db.getCollection("c")')).toEqual([
      { collection: "c", operation: "FIND", filter: {}, projection: {} },
    ]);
  });

  it("runs variables and functions and records one aggregate with its chained limit", () => {
    const parsed = MongoQueryParser.parse("var n = 5; function f(x) { return x } db.c.aggregate([{$match: {a: f(n)}}]).limit(5)");
    expect(parsed).toEqual([{ collection: "c", operation: "AGGREGATE", pipeline: [{ $match: { a: 5 } }, { $limit: 5 }] }]);
  });

  it("lets a find's result be iterated", () => {
    expect(MongoQueryParser.parse("db.c.find({}).forEach(d => print(d))")).toEqual([{ collection: "c", operation: "FIND", filter: {} }]);
  });

  it("puts cursor options of a find into its query", () => {
    const [query] = MongoQueryParser.parse('db.users.find({age: {$gt: 1}}).sort({age: -1}).skip(10).limit(2).project({name: 1})');
    expect(query).toEqual({ collection: "users", operation: "FIND", filter: { age: { $gt: 1 } }, projection: { name: 1 }, sort: { age: -1 }, skip: 10, limit: 2 });
  });

  it("reads constructors, bracketed collection names and update options", () => {
    const parsed = MongoQueryParser.parse(
      'const id = ObjectId("65a1b2c3d4e5f60718293a4b");\ndb["my-coll"].updateOne({_id: id}, {$set: {at: ISODate("2024-01-02T00:00:00Z")}}, {upsert: true})',
    );
    expect(parsed).toEqual([
      {
        collection: "my-coll",
        operation: "UPDATE_ONE",
        filter: { _id: { $oid: "65a1b2c3d4e5f60718293a4b" } },
        update: { $set: { at: { $date: "2024-01-02T00:00:00Z" } } },
        options: { upsert: true },
        upsert: true,
      },
    ]);
  });

  it.each([
    ["db.c.count()", "Error executing user code: Unsupported MongoDB operation: count"],
    ["db.c.aggregate([{$match: {}, $limit: 1}])", "Error executing user code: Expected an aggregation pipeline array and optional options object"],
    ["db.c.aggregate({$match: {}}, {a: 1})", "Error executing user code: Expected aggregation stage documents"],
    ["await db.c.find()", "Asynchronous shell scripts cannot be evaluated by the synchronous metadata parser."],
    ["async function f() {} db.c.find()", "Asynchronous shell scripts cannot be evaluated by the synchronous metadata parser."],
    ["   \n ", "Empty input string, nothing to parse."],
    ["var a = 1;", "No valid MongoDB operation found in the input."],
    ["class A {}; db.c.find()", "Error executing user code: Unsupported syntax: ClassDeclaration"],
    ["db.c.find().pretty()", "Error executing user code: db.c.find(...).pretty is not a function"],
  ])("%s fails with its message", (text, message) => {
    expect(fails(text)).toBe(message);
  });

  it("ends quietly on a cursor method it does not know when the calls so far count", () => {
    expect(MongoQueryParser.parse("db.a.insertOne({x: 1}); db.a.find().toArray().forEach(x => x)")).toHaveLength(2);
  });

  it("offers scripts no host prototype members", () => {
    const [query] = MongoQueryParser.parse('var g = ({}).constructor; var h = print.call; var t = [].constructor; db.c.find({g: g, h: h, t: t, s: "".constructor})');
    expect(query?.filter).toEqual({ g: undefined, h: undefined, t: undefined, s: undefined });
  });

  it.each([
    ['({}).constructor.constructor("return this")()'],
    ['db.c.find.constructor("return globalThis")()'],
    ['"".constructor.constructor("x")()'],
    ["[].map.constructor('return 1')()"],
    ["while (true) {}"],
    ["for (;;) { try { while (true) {} } catch (e) {} }"],
    ["function f() { return f() } f()"],
    ["function f() { try { return f() } catch (e) { return f() } } f()"],
  ])("cannot reach the page or run away: %s", (text) => {
    const before = Object.getOwnPropertyNames(globalThis).length;
    expect(fails(text)).toMatch(/^(Error executing user code: |No valid MongoDB operation found in the input\.)/);
    expect(Object.getOwnPropertyNames(globalThis).length).toBe(before);
  });

  it("keeps an assigned __proto__ an own member and leaves Object.prototype alone", () => {
    const [query] = MongoQueryParser.parse("var q = {}; q.__proto__ = {polluted: 1}; q['__proto__'].x = 2; db.c.find(q)");
    expect(Object.hasOwn(query?.filter as object, "__proto__")).toBe(true);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("holds no state between calls", () => {
    MongoQueryParser.parse("db.a.find()");
    expect(MongoQueryParser.parse("db.b.drop()")).toEqual([{ collection: "b", operation: "DROP" }]);
  });
});

describe("extractCollectionName", () => {
  it.each([
    ['db.getCollection( "orders" ).find()', "orders"],
    ["db.getCollection(orders)", "orders"],
    ["db.users.find({})", "users"],
    ['db["my coll"].find()', "my coll"],
    ["show dbs", null],
    ["", null],
  ])("%s gives %s", (text, name) => {
    expect(extractCollectionName(text)).toBe(name);
  });
});

describe("parseMongoObjectLiteral", () => {
  const literalError = (text: string, options = {}) => {
    try {
      parseMongoObjectLiteral(text, options);
    } catch (error) {
      return (error as Error).message;
    }
    return "no error";
  };

  it.each([
    ['{n: NumberLong("9223372036854775808")}', "NumberLong is outside its BSON integer range"],
    ["{n: NumberInt(2147483648)}", "NumberInt is outside its BSON integer range"],
    ['{n: NumberInt("1.5")}', "NumberInt expects an integer"],
    ["{n: NumberLong(12345678901234567890.5)}", "Integer is outside its BSON integer range"],
    ["{a: 1,, b: 2}", "Object properties cannot be empty"],
    ["{, a: 1}", "Object properties cannot be empty"],
    ["{a: 1 b: 2}", "Object properties must be separated by commas"],
    ["{a: [1,,2]}", "Array entries cannot be empty"],
    ['{a: NumberLong(,"1")}', "Constructor arguments cannot be empty"],
    ['{d: new Date(2024 1)}', "Constructor arguments must be separated by commas"],
    ['{s: "\\1"}', "Use a Unicode escape instead of a legacy octal string escape"],
    ['{s: "\\01"}', "Use a Unicode escape instead of a legacy octal string escape"],
    ['{s: "\\xZZ"}', "Invalid string escape"],
    ["{a: ", "Invalid MongoDB object syntax"],
    ["[1, 2]", "Expected an object, for example { field: value }; arrays and other values are not valid query objects"],
    ["{a: (1, 2)}", "Expected one literal value"],
    ["{a: 1e999}", "Expected a finite numeric literal"],
    ["{[k]: 1}", "Use literal field names and values; computed keys, shorthand, getters and spread are not supported"],
    ["{a}", "Use literal field names and values; computed keys, shorthand, getters and spread are not supported"],
    ["{...a}", "Use literal field names and values; computed keys, shorthand, getters and spread are not supported"],
    ["{a: x.y()}", "Only BSON literal constructors are supported"],
    ['{a: UUID("x")}', "Only ObjectId, ISODate, new Date, NumberInt, NumberLong and NumberDecimal literal constructors are supported"],
    ["{a: 1 + 2}", "Use literal query values; JavaScript expressions are not supported"],
    ['{a: ObjectId("abc")}', "ObjectId expects a string of 24 hexadecimal characters"],
    ["{a: NumberLong()}", "NumberLong expects one literal argument"],
    ["{a: NumberLong(true)}", "NumberLong expects a literal string or number"],
    ['{a: NumberDecimal("1.2.3")}', "NumberDecimal expects a decimal string or number"],
    ["{d: new Date(2024, {})}", "Date components must be literal values"],
    ["{d: new Date(2024, NaN)}", "Date components must be literal values"],
    ['{d: new Date("yesterday")}', "Date expects a valid date string or milliseconds"],
    ["{d: ISODate(true)}", "Date expects an ISO date string or milliseconds"],
  ])("%s fails with %s", (text, message) => {
    expect(literalError(text)).toBe(message);
  });

  it.each([
    ['{n: NumberLong("9223372036854775807")}', { n: { $numberLong: "9223372036854775807" } }],
    ["{n: NumberLong(-0x10), m: NumberInt(017), k: NumberLong(1.9e3), z: NumberInt(-2.7)}", { n: { $numberLong: "-16" }, m: { $numberInt: "15" }, k: { $numberLong: "1900" }, z: { $numberInt: "-2" } }],
    ['{d: NumberDecimal("1_000.50"), h: NumberDecimal(0xff), i: NumberDecimal("-Infinity")}', { d: { $numberDecimal: "1000.50" }, h: { $numberDecimal: "255" }, i: { $numberDecimal: "-Infinity" } }],
    ['/* c */ {"a b": -1_000, 1_0: 010, 5n: null, t: true, s: "x\\ty\\u{41}\\\n"}', { "a b": -1000, 10: 8, 5: null, t: true, s: "x\ty" + "A" }],
    ['{_id: ObjectId("65a1b2c3d4e5f60718293a4b"), at: ISODate("2024-01-02T00:00:00Z"), ms: new Date(0)}', { _id: { $oid: "65a1b2c3d4e5f60718293a4b" }, at: { $date: "2024-01-02T00:00:00Z" }, ms: { $date: "1970-01-01T00:00:00.000Z" } }],
    ["{r: /a/i}", { r: { $regex: "a", $options: "i" } }],
    ["({a: ({b: 1})})", { a: { b: 1 } }],
  ])("%s reads as Extended JSON", (text, value) => {
    expect(parseMongoObjectLiteral(text)).toEqual(value);
  });

  it("writes regular expressions in the BSON form when asked", () => {
    expect(parseMongoObjectLiteral("{r: /a/i}", { bsonRegex: true })).toEqual({ r: { $regularExpression: { pattern: "a", options: "i" } } });
  });

  it("keeps __proto__ an own member", () => {
    const value = parseMongoObjectLiteral("{__proto__: 1}");
    expect(Object.hasOwn(value, "__proto__")).toBe(true);
    expect(Object.getPrototypeOf(value)).toBe(Object.prototype);
    expect(value.__proto__).toBe(1);
  });

  it("uses the caller's id maker and date reader", () => {
    expect(parseMongoObjectLiteral("{a: ObjectId()}", { createObjectId: () => "f".repeat(24) })).toEqual({ a: { $oid: "f".repeat(24) } });
    expect(parseMongoObjectLiteral('{a: ISODate("2024-01-02")}', { parseDate: (d) => d.getTime() })).toEqual({ a: 1704153600000 });
  });

  it.each([
    ["UTC", "2024-01-01T00:00:00.000Z"],
    ["Asia/Tokyo", "2023-12-31T15:00:00.000Z"],
  ])("new Date(2024, 0, 1) in %s is local midnight", (zone, iso) => {
    const previous = process.env.TZ;
    process.env.TZ = zone;
    try {
      expect(parseMongoObjectLiteral("{d: new Date(2024, 0, 1)}")).toEqual({ d: { $date: iso } });
    } finally {
      process.env.TZ = previous;
    }
  });
});

describe("toShellText", () => {
  it.each([
    [{ "a-b": 1, ok: "x", $gt: null }, '{"a-b": 1, ok: "x", $gt: null}'],
    [{ _id: { $oid: "65a1b2c3d4e5f60718293a4b" }, at: { $date: { $numberLong: "0" } } }, '{_id: ObjectId("65a1b2c3d4e5f60718293a4b"), at: ISODate("1970-01-01T00:00:00.000Z")}'],
    [[{ $numberLong: "9223372036854775807" }, { $numberDecimal: "1.10" }, { $numberInt: "3" }], '[NumberLong("9223372036854775807"), NumberDecimal("1.10"), NumberInt("3")]'],
    [{ b: { $binary: { base64: "AAE=", subType: "04" } }, t: { $timestamp: { t: 1, i: 2 } } }, '{b: BinData(4, "AAE="), t: Timestamp(1, 2)}'],
    [{ r: { $regex: "^a", $options: "i" } }, '{r: {"$regularExpression":{"pattern":"^a","options":"i"}}}'],
    [{ r: /x/g }, '{r: {"$regularExpression":{"pattern":"x","options":"g"}}}'],
    [{ ref: { $ref: "c", $id: 1, $db: "d" }, min: { $minKey: 1 } }, '{ref: DBRef("c", 1, "d"), min: MinKey()}'],
  ])("writes %j", (value, text) => {
    expect(toShellText(value)).toBe(text);
  });

  it("writes BSONRegExp when asked and refuses an invalid date", () => {
    expect(toShellText({ $regex: "a" }, true)).toBe('BSONRegExp("a", "")');
    expect(() => toShellText({ d: new Date(NaN) })).toThrow("Cannot serialize an invalid Date for a MongoDB query.");
  });

  it("round-trips through the literal reader", () => {
    const value = { a: { $oid: "65a1b2c3d4e5f60718293a4b" }, n: { $numberLong: "-5" }, s: 'q"\\', list: [1, { x: null }] };
    expect(parseMongoObjectLiteral(toShellText(value))).toEqual(value);
  });
});
