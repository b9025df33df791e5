import (
    "context"
    "go.mongodb.org/mongo-driver/bson"
    "go.mongodb.org/mongo-driver/mongo/options"
    "time"
)

cursor, err := collection.Find(ctx, bson.D{{Key: "note", Value: "__TWCK_EXPORT_DATE_0_0__"}, {Key: "at", Value: time.Date(2024, 1, 1, 0, 0, 0, 0, time.UTC)}}, options.Find())
if err != nil { panic(err) }
defer cursor.Close(ctx)
var result []bson.M
if err := cursor.All(ctx, &result); err != nil { panic(err) }
