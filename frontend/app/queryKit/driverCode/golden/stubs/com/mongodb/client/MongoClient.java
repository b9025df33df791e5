package com.mongodb.client;

// Debian's driver (3.6) predates the MongoClients factory that current drivers
// document; these two stand in for it so the program golden compiles.
public interface MongoClient extends AutoCloseable {
    MongoDatabase getDatabase(String name);

    @Override
    void close();
}
