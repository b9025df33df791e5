using MongoDB.Bson;
using MongoDB.Driver;
using System;

var result = await collection.Find(new BsonDocument { { "status", "active" }, { "createdAt", new BsonDocument { { "$gte", new DateTime(2024, 1, 1, 0, 0, 0, 0, DateTimeKind.Utc) } } } }).Project<BsonDocument>(new BsonDocument { { "name", 1 }, { "_id", 0 } }).Sort(new BsonDocument { { "createdAt", -1 } }).Skip(10).Limit(5).ToListAsync();
