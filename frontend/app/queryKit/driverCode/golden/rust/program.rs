use futures::stream::TryStreamExt;
use mongodb::Client;
use mongodb::bson::Document;
use mongodb::bson::doc;
use mongodb::options::FindOptions;

// MongoDB Rust driver 2.x
#[tokio::main]
async fn main() -> mongodb::error::Result<()> {
    let client = Client::with_uri_str("YOUR_MONGODB_URI").await?;
    let collection = client.database("shop").collection::<Document>("orders");
    let options = FindOptions::builder().limit(20i64).build();
    let result: Vec<Document> = collection.find(doc! { "age": { "$gt": 30 } }, options).await?.try_collect().await?;
    println!("{:?}", result);
    Ok(())
}
