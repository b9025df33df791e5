use futures::stream::TryStreamExt;
use mongodb::bson::DateTime;
use mongodb::bson::Document;
use mongodb::bson::doc;
use mongodb::options::FindOptions;

// MongoDB Rust driver 2.x
let options = FindOptions::builder().build();
let result: Vec<Document> = collection.find(doc! { "note": "__TWCK_EXPORT_DATE_0_0__", "at": DateTime::parse_rfc3339_str("2024-01-01T00:00:00.000Z")? }, options).await?.try_collect().await?;
