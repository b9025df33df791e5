result = await collection.aggregate([{'$match': {'status': 'active'}}, {'$group': {'_id': '$city', 'total': {'$sum': 1}}}]).to_list(length=None)
