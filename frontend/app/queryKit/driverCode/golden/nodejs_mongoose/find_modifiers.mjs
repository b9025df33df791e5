const result = await Model.find({ status: 'active', createdAt: { $gte: new Date('2024-01-01T00:00:00.000Z') } }, { name: 1, _id: 0 }).sort({ createdAt: -1 }).skip(10).limit(5).lean().exec();
