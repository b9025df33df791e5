const result = await collection.find({ note: '__TWCK_EXPORT_DATE_0_0__', at: new Date('2024-01-01T00:00:00.000Z') }).toArray();
