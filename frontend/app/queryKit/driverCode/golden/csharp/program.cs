using MongoDB.Bson;
using MongoDB.Driver;
using System;

var client = new MongoClient("YOUR_MONGODB_URI");
var collection = client.GetDatabase("shop").GetCollection<BsonDocument>("orders");

var result = await collection.Find(new BsonDocument { { "age", new BsonDocument { { "$gt", 30 } } } }).Limit(20).ToListAsync();
