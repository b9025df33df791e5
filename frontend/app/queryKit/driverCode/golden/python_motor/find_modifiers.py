from datetime import datetime, timezone

result = await collection.find({'status': 'active', 'createdAt': {'$gte': datetime(2024, 1, 1, 0, 0, 0, 0, tzinfo=timezone.utc)}}, projection={'name': 1, '_id': 0}).sort(list({'createdAt': -1}.items())).skip(10).limit(5).to_list(length=None)
