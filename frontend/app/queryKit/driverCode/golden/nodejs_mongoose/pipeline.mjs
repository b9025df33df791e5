const result = await Model.aggregate([{ $match: { status: 'active' } }, { $group: { _id: '$city', total: { $sum: 1 } } }]).exec();
