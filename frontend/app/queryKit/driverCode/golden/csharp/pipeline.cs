using MongoDB.Bson;
using MongoDB.Driver;
using System;
using System.Linq;

var pipeline = new BsonArray { new BsonDocument { { "$match", new BsonDocument { { "status", "active" } } } }, new BsonDocument { { "$group", new BsonDocument { { "_id", "$city" }, { "total", new BsonDocument { { "$sum", 1 } } } } } } };
var result = await collection.Aggregate<BsonDocument>(pipeline.Select(stage => stage.AsBsonDocument).ToArray()).ToListAsync();
