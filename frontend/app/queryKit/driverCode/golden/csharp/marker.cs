using MongoDB.Bson;
using MongoDB.Driver;
using System;

var result = await collection.Find(new BsonDocument { { "note", "__TWCK_EXPORT_DATE_0_0__" }, { "at", new DateTime(2024, 1, 1, 0, 0, 0, 0, DateTimeKind.Utc) } }).ToListAsync();
