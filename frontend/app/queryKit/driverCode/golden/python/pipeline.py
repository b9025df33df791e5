result = list(collection.aggregate([{'$match': {'status': 'active'}}, {'$group': {'_id': '$city', 'total': {'$sum': 1}}}]))
