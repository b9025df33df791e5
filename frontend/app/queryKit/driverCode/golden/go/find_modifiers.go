import (
    "context"
    "go.mongodb.org/mongo-driver/bson"
    "go.mongodb.org/mongo-driver/mongo/options"
    "time"
)

cursor, err := collection.Find(ctx, bson.D{{Key: "status", Value: "active"}, {Key: "createdAt", Value: bson.D{{Key: "$gte", Value: time.Date(2024, 1, 1, 0, 0, 0, 0, time.UTC)}}}}, options.Find().SetProjection(bson.D{{Key: "name", Value: 1}, {Key: "_id", Value: 0}}).SetSort(bson.D{{Key: "createdAt", Value: -1}}).SetSkip(10).SetLimit(5))
if err != nil { panic(err) }
defer cursor.Close(ctx)
var result []bson.M
if err := cursor.All(ctx, &result); err != nil { panic(err) }
