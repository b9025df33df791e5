import mongoose from 'mongoose';

async function main() {
    const connection = await mongoose.createConnection("YOUR_MONGODB_URI", { dbName: "shop" }).asPromise();
    try {
        const Model = connection.model('ExportedDocument', new mongoose.Schema({}, { strict: false }), "orders");
        const result = await Model.find({ age: { $gt: 30 } }, {}).limit(20).lean().exec();
        console.log(result);
    } finally {
        await connection.close();
    }
}

main().catch(console.error);
