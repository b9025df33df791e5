using MongoDB.Bson;
using MongoDB.Driver;
using System;

var result = await collection.Find(new BsonDocument { { "s", "it's \"q\" \\ \n\t\b\f\u0001é😀" }, { "i", 42 }, { "big", 3000000000L }, { "d", 1.5 }, { "whole", 2.0 }, { "t", true }, { "n", BsonNull.Value }, { "arr", new BsonArray { 1, "x" } }, { "doc", new BsonDocument { { "inner", new BsonDocument() } } }, { "oid", new ObjectId("65a1b2c3d4e5f60718293a4b") }, { "i32", 7 }, { "i64", 9007199254740993L }, { "dec", Decimal128.Parse("12.345") }, { "re", new BsonRegularExpression("^ab.c", "i") }, { "bin", new BsonBinaryData(Convert.FromBase64String("AQID"), (BsonBinarySubType)0) }, { "ts", new BsonTimestamp(1700000000, 1) }, { "lo", BsonMinKey.Value }, { "hi", BsonMaxKey.Value }, { "a.b", -3 } }).ToListAsync();
