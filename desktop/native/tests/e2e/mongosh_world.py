"""A real mongosh for the Shell tab in end-to-end tests, without the vendor's hosts.

The build writes local-backend-launcher/mongosh, which runs the local backend
stand-in's npm mongosh. place_launcher() copies it to the application's own
mongosh path ($XDG_DATA_HOME or ~/.local/share, com.tarnwick.app/mongosh/mongosh),
as an installed copy would be. MongoshDownloadServer serves it packed as a
mongosh release tar.gz from the fixtures' HTTPS server on 127.0.0.1 behind a
throw-away certificate authority, and writes the archive list the installer
reads in test builds (TARNWICK_TEST_MONGOSH_URLS_FILE), so a flow installs it by
the real download.
"""
import hashlib
import io
import json
import os
import shutil
import tarfile

from backend_world import BUILD
from harness import APP_ID, screenshot_on_failure
from https_world import LocalHttpsServer
from mongo_driver import seeding

LAUNCHER = os.path.join(BUILD, "local-backend-launcher", "mongosh")
ARCHIVE_NAME = "mongosh-2.12.0-linux-x64.tgz"
ARCHIVE_MEMBER = "mongosh-2.12.0-linux-x64/bin/mongosh"
OTHER_PLATFORMS = ("darwin-x64", "darwin-arm64", "win32-x64")
# Incompressible bytes beside the binary, so the download arrives in many chunks as a real one does.
PADDING_BYTES = 4 << 20


SEED_ORDERS = """
const [count, collection] = args;
await client.db('shop').collection(collection).insertMany(Array.from({ length: count }, (_, i) => ({ n: i + 1 })));
"""


def seed_orders(count, collection="tickets"):
    """A seed for SignedInWorld: a shop collection of its own (the sample data set has no
    "tickets") with documents {n: 1} to {n: count}."""
    return seeding(SEED_ORDERS, count, collection)


def bundled_path(env=os.environ):
    """Where the application keeps the mongosh it installs."""
    data_home = env.get("XDG_DATA_HOME") or os.path.join(env["HOME"], ".local", "share")
    return os.path.join(data_home, APP_ID, "mongosh", "mongosh")


def place_launcher(env=os.environ):
    """Puts the launcher at the application's own mongosh path; returns that path."""
    target = bundled_path(env)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy(LAUNCHER, target)
    os.chmod(target, 0o755)
    return target


def remove_placed(env=os.environ):
    try:
        os.remove(bundled_path(env))
    except FileNotFoundError:
        pass


class PlacedShellWorldCase:
    """Mixed into a suite whose class-wide world runs the stand-in's mongosh, placed as the
    installed copy: the world closes and the copy goes when the suite ends, and a failing
    flow leaves its screenshot."""

    @classmethod
    def tearDownClass(cls):
        cls.world.close()
        remove_placed()

    def tearDown(self):
        screenshot_on_failure(self, self.app)


def release_archive():
    """The launcher packed as a mongosh release is: a top folder holding bin/mongosh."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as archive:
        folder = tarfile.TarInfo(os.path.dirname(os.path.dirname(ARCHIVE_MEMBER)))
        folder.type, folder.mode = tarfile.DIRTYPE, 0o755
        archive.addfile(folder)
        with open(LAUNCHER, "rb") as source:
            data = source.read()
        member = tarfile.TarInfo(ARCHIVE_MEMBER)
        member.size, member.mode = len(data), 0o755
        archive.addfile(member, io.BytesIO(data))
        padding = tarfile.TarInfo(os.path.dirname(os.path.dirname(ARCHIVE_MEMBER)) + "/lib/padding.bin")
        padding.size = PADDING_BYTES
        archive.addfile(padding, io.BytesIO(os.urandom(PADDING_BYTES)))
    return buffer.getvalue()


class MongoshDownloadServer(LocalHttpsServer):
    """gated: the archive stops halfway until release_download(), so a flow sees the download
    in progress however fast or slow the machine is."""

    def __init__(self, timeout=60.0, gated=False):
        super().__init__("tarnwick-mongosh-e2e.", timeout)
        archive = release_archive()
        with open(os.path.join(self.root, ARCHIVE_NAME), "wb") as out:
            out.write(archive)
        self.archive_size = len(archive)
        other = {"url": f"{self.origin}/status/404", "sha256": "0" * 64}
        urls = {key: other for key in OTHER_PLATFORMS}
        self.archive_path = "/" + ("gated" if gated else "files") + "/" + ARCHIVE_NAME
        urls["linux-x64"] = {"url": self.origin + self.archive_path, "sha256": hashlib.sha256(archive).hexdigest()}
        self.urls_file = os.path.join(self.dir, "mongosh-urls.json")
        with open(self.urls_file, "w") as out:
            json.dump(urls, out)

    def release_download(self):
        open(os.path.join(self.root, ARCHIVE_NAME + ".release"), "w").close()

    def reset_gate(self):
        try:
            os.remove(os.path.join(self.root, ARCHIVE_NAME + ".release"))
        except FileNotFoundError:
            pass

    def env(self):
        """What the window needs to download from this server only."""
        return dict(super().env(), TARNWICK_TEST_MONGOSH_URLS_FILE=self.urls_file)

    def close(self):
        super().close()
        shutil.rmtree(self.dir, ignore_errors=True)
