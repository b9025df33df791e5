// A suite's real local backend and MongoDB stand-ins (the sample data set), with a fresh
// open connection as `user` before each test, selected in the connection store.
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../app/shared/localBackend/index.ts";
import { useConnectionStore } from "../app/state/connectionStore.ts";
import { installBackendPage, openStandinConnection, startStandin, type Standin } from "./localBackendStandin.ts";
import { startMongoStandin, type RunningMongo } from "./mongoStandin.ts";

export interface SampleConnection {
  standin: Standin;
  mongo: RunningMongo;
  connectionId: string;
}

export function sampleConnectionSuite(user: string): SampleConnection {
  const world = { connectionId: "" } as SampleConnection;
  let page: ReturnType<typeof installBackendPage> | undefined;
  beforeAll(async () => {
    [world.standin, world.mongo] = await Promise.all([startStandin({ allowOrigins: [window.location.origin] }), startMongoStandin({ sample: true })]);
  });
  afterAll(async () => {
    await Promise.all([world.standin?.stop(), world.mongo?.stop()]);
  });
  beforeEach(async () => {
    page = installBackendPage(world.standin, user);
    resetCloudSession();
    mongoServiceClient.clearPort();
    world.connectionId = await openStandinConnection(world.mongo.port);
    useConnectionStore.setState({ selectedConnections: [{ id: world.connectionId, name: "Sample", is_connected: true, databases: [] }] });
  });
  afterEach(() => page?.bridge.uninstall());
  return world;
}
