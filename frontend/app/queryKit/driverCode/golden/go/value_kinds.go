import (
    "context"
    "go.mongodb.org/mongo-driver/bson"
    "go.mongodb.org/mongo-driver/bson/primitive"
    "go.mongodb.org/mongo-driver/mongo/options"
    "strconv"
)

var objectIDFromHex = func(hex string) primitive.ObjectID {
	value, err := primitive.ObjectIDFromHex(hex)
	if err != nil {
		panic(err)
	}
	return value
}

var parseInt64 = func(str string) int64 {
	value, err := strconv.ParseInt(str, 10, 64)
	if err != nil {
		panic(err)
	}
	return value
}

var parseDecimal128 = func(str string) primitive.Decimal128 {
	value, err := primitive.ParseDecimal128(str)
	if err != nil {
		panic(err)
	}
	return value
}

cursor, err := collection.Find(ctx, bson.D{{Key: "s", Value: "it's \"q\" \\ \n\t\b\f\x01é😀"}, {Key: "i", Value: 42}, {Key: "big", Value: 3000000000}, {Key: "d", Value: 1.5}, {Key: "whole", Value: 2.0}, {Key: "t", Value: true}, {Key: "n", Value: nil}, {Key: "arr", Value: bson.A{1, "x"}}, {Key: "doc", Value: bson.D{{Key: "inner", Value: bson.D{}}}}, {Key: "oid", Value: objectIDFromHex("65a1b2c3d4e5f60718293a4b")}, {Key: "i32", Value: int32(7)}, {Key: "i64", Value: parseInt64("9007199254740993")}, {Key: "dec", Value: parseDecimal128("12.345")}, {Key: "re", Value: primitive.Regex{Pattern: "^ab.c", Options: "i"}}, {Key: "bin", Value: primitive.Binary{Subtype: 0x00, Data: []byte{0x01, 0x02, 0x03}}}, {Key: "ts", Value: primitive.Timestamp{T: 1700000000, I: 1}}, {Key: "lo", Value: primitive.MinKey{}}, {Key: "hi", Value: primitive.MaxKey{}}, {Key: "a.b", Value: -3}}, options.Find())
if err != nil { panic(err) }
defer cursor.Close(ctx)
var result []bson.M
if err := cursor.All(ctx, &result); err != nil { panic(err) }
