use futures::stream::TryStreamExt;
use mongodb::bson::Document;
use mongodb::bson::doc;

// MongoDB Rust driver 2.x
let result: Vec<Document> = collection.aggregate(vec![doc! { "$match": { "status": "active" } }, doc! { "$group": { "_id": "$city", "total": { "$sum": 1 } } }], None).await?.try_collect().await?;
