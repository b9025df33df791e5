import { MongoClient } from 'mongodb';

async function main() {
    const client = new MongoClient("YOUR_MONGODB_URI");
    try {
        await client.connect();
        const collection = client.db("shop").collection("orders");
        const result = await collection.find({ age: { $gt: 30 } }).limit(20).toArray();
        console.log(result);
    } finally {
        await client.close();
    }
}

main().catch(console.error);
