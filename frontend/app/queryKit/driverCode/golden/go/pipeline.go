import (
    "context"
    "go.mongodb.org/mongo-driver/bson"
)

cursor, err := collection.Aggregate(ctx, bson.A{bson.D{{Key: "$match", Value: bson.D{{Key: "status", Value: "active"}}}}, bson.D{{Key: "$group", Value: bson.D{{Key: "_id", Value: "$city"}, {Key: "total", Value: bson.D{{Key: "$sum", Value: 1}}}}}}})
if err != nil { panic(err) }
defer cursor.Close(ctx)
var result []bson.M
if err := cursor.All(ctx, &result); err != nil { panic(err) }
