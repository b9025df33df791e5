use futures::stream::TryStreamExt;
use mongodb::bson::Binary;
use mongodb::bson::Bson;
use mongodb::bson::Decimal128;
use mongodb::bson::Document;
use mongodb::bson::Regex;
use mongodb::bson::Timestamp;
use mongodb::bson::doc;
use mongodb::bson::oid::ObjectId;
use mongodb::bson::spec::BinarySubtype;
use mongodb::options::FindOptions;

// MongoDB Rust driver 2.x
let options = FindOptions::builder().build();
let result: Vec<Document> = collection.find(doc! { "s": "it's \"q\" \\ \n\t\u{8}\u{c}\u{1}é😀", "i": 42, "big": 3000000000_i64, "d": 1.5, "whole": 2.0, "t": true, "n": null, "arr": [1, "x"], "doc": { "inner": {} }, "oid": ObjectId::parse_str("65a1b2c3d4e5f60718293a4b")?, "i32": 7_i32, "i64": 9007199254740993_i64, "dec": "12.345".parse::<Decimal128>()?, "re": Regex { pattern: "^ab.c".to_string(), options: "i".to_string() }, "bin": Binary::from_base64("AQID", BinarySubtype::from(0_u8))?, "ts": Timestamp { time: 1700000000, increment: 1 }, "lo": Bson::MinKey, "hi": Bson::MaxKey, "a.b": -3 }, options).await?.try_collect().await?;
