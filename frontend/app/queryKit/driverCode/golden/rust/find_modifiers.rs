use futures::stream::TryStreamExt;
use mongodb::bson::DateTime;
use mongodb::bson::Document;
use mongodb::bson::doc;
use mongodb::options::FindOptions;

// MongoDB Rust driver 2.x
let options = FindOptions::builder().projection(doc! { "name": 1, "_id": 0 }).sort(doc! { "createdAt": -1 }).skip(10u64).limit(5i64).build();
let result: Vec<Document> = collection.find(doc! { "status": "active", "createdAt": { "$gte": DateTime::parse_rfc3339_str("2024-01-01T00:00:00.000Z")? } }, options).await?.try_collect().await?;
