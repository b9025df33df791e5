// The MongoDB stand-in as a real process on 127.0.0.1: the local backend
// stand-in's own starter serves the front-end's tests too.
export { startMongoStandin, type RunningMongo } from "../../standins/local-backend/test/mongo-standin.ts";
