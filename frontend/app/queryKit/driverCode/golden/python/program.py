from pymongo import MongoClient

client = MongoClient("YOUR_MONGODB_URI")
try:
    collection = client["shop"]["orders"]
    result = list(collection.find({'age': {'$gt': 30}}).limit(20))
    print(result)
finally:
    client.close()
