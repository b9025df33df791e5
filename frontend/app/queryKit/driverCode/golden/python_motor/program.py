from motor.motor_asyncio import AsyncIOMotorClient
import asyncio

async def main():
    client = AsyncIOMotorClient("YOUR_MONGODB_URI")
    try:
        collection = client["shop"]["orders"]
        result = await collection.find({'age': {'$gt': 30}}).limit(20).to_list(length=None)
        print(result)
    finally:
        client.close()


asyncio.run(main())
