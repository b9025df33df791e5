const result = await collection.find({}).limit(-5).toArray();
