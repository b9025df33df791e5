package main

import (
    "context"
    "fmt"
    "go.mongodb.org/mongo-driver/bson"
    "go.mongodb.org/mongo-driver/mongo"
    "go.mongodb.org/mongo-driver/mongo/options"
)

func main() {
    ctx := context.Background()
    client, err := mongo.Connect(ctx, options.Client().ApplyURI("YOUR_MONGODB_URI"))
    if err != nil { panic(err) }
    defer client.Disconnect(ctx)
    collection := client.Database("shop").Collection("orders")
    cursor, err := collection.Find(ctx, bson.D{{Key: "age", Value: bson.D{{Key: "$gt", Value: 30}}}}, options.Find().SetLimit(20))
    if err != nil { panic(err) }
    defer cursor.Close(ctx)
    var result []bson.M
    if err := cursor.All(ctx, &result); err != nil { panic(err) }
    fmt.Println(result)
}
