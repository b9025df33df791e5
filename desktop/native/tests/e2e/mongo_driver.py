"""Scripts run with the official Node.js driver against a MongoDB server from outside the program: the
suites seed the collections their flows open, and read back what the program wrote."""
import json
import os
import subprocess

from cloud_world import REPO

# The local backend stand-in's packages hold the driver and its BSON library.
DRIVER_DIR = os.path.join(REPO, "standins", "local-backend")

# argv: the server's address, then the script's arguments as one JSON array. What the body returns is
# printed as JSON on the last line.
_SCRIPT = """
const mongodb = require('mongodb');
const { EJSON } = require('bson');
const body = new (Object.getPrototypeOf(async function () {}).constructor)('client', 'args', 'mongodb', 'EJSON',
  process.argv[3]);
(async () => {
  const client = await mongodb.MongoClient.connect(process.argv[1], { serverSelectionTimeoutMS: 20000 });
  try {
    const answer = await body(client, JSON.parse(process.argv[2]), mongodb, EJSON);
    console.log(JSON.stringify(answer === undefined ? null : answer));
  } finally {
    await client.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
"""


def standin_uri(mongo):
    """The address of a MongoDB stand-in (workspace_world.MongoStandin) without a login."""
    return f"mongodb://127.0.0.1:{mongo.port}"


def run_script(uri, body, *args, timeout=120):
    """Runs body, the inside of an async JavaScript function, with `client` connected to uri, `args` the
    given arguments (JSON values), `mongodb` the driver's module and `EJSON` BSON's. Answers what the body
    returns, through JSON. A failed connection or a throw fails the call with the script's error output."""
    done = subprocess.run(["node", "-e", _SCRIPT, uri, json.dumps(list(args)), body], cwd=DRIVER_DIR,
                          capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise RuntimeError(f"the driver script failed ({done.returncode}):\n{done.stderr}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def seeding(body, *args):
    """A seed for the shared worlds (signed_in_world): body run against their MongoDB stand-in before the
    window opens."""
    def seed(mongo):
        run_script(standin_uri(mongo), body, *args)
    return seed
