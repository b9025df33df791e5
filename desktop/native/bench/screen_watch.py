"""Times a screen as the X server holds it: a private Xvfb keeps its framebuffer in a file
(-fbdir, an XWD image), which this module reads without asking the server anything. A program
without test switches (the shipped build) can be timed this way, and the floor the same way.

A frame matches a reference when most of the tiles (64 pixels of a row) that the reference drew
(those that differ from the empty screen) are byte for byte the same: a caret or text placed a
pixel apart may differ, a blank window, the splash or another screen does not pass."""
import mmap
import os
import struct
import subprocess
import tempfile
import time

POLL_S = 0.015
TILE_BYTES = 64 * 4  # 64 pixels of a row
# The share of the reference's drawn tiles that may differ: the same page drawn a pixel apart
# (runs and builds differ so) changes the edges of all its text, about 7 % of the tiles.
TILES_ALLOWED = 0.15


class ScreenFailure(Exception):
    pass


class Screen:
    def __init__(self, width=1600, height=1200):
        self.dir = tempfile.mkdtemp(prefix="bench-screen-", dir=os.environ.get("TARNWICK_E2E_WORLD"))
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0",
                                      f"{width}x{height}x24", "-fbdir", self.dir, "-nolisten", "tcp"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        if not number:
            self.close()
            raise ScreenFailure("the private X server did not start")
        self.display = f":{number}"
        with open(os.path.join(self.dir, "Xvfb_screen0"), "rb") as image:
            self.map = mmap.mmap(image.fileno(), 0, access=mmap.ACCESS_READ)
        (header_size,) = struct.unpack(">I", self.map[:4])
        fields = struct.unpack(">25I", self.map[:100])
        self.height, bits, self.stride, colours = fields[5], fields[11], fields[12], fields[19]
        if bits != 32:
            self.close()
            raise ScreenFailure(f"the private X server keeps {bits} bits a pixel, not 32")
        self.start = header_size + colours * 12
        self.empty = self.frame()

    def frame(self):
        """The screen's rows as they are now."""
        return [self.map[self.start + row * self.stride:self.start + (row + 1) * self.stride]
                for row in range(self.height)]

    def tiles(self, row):
        return [row[at:at + TILE_BYTES] for at in range(0, len(row), TILE_BYTES)]

    def drawn_tiles(self, reference):
        """The tiles of the reference that differ from the empty screen."""
        return sum(sum(1 for now, empty in zip(self.tiles(line), self.tiles(blank)) if now != empty)
                   for line, blank in zip(reference, self.empty) if line != blank)

    def matches(self, frame, reference, drawn):
        allowed = TILES_ALLOWED * drawn
        rows = [(now, wanted) for now, wanted in zip(frame, reference) if now != wanted]
        # every differing row holds a differing tile: most frames are decided by rows alone
        if len(rows) > allowed:
            return False
        return sum(sum(1 for a, b in zip(self.tiles(now), self.tiles(wanted)) if a != b)
                   for now, wanted in rows) <= allowed

    def wait_for(self, reference, timeout, alive):
        """Epoch ms of the first frame matching reference, or None when timeout passes or alive() fails."""
        drawn = self.drawn_tiles(reference)
        if drawn == 0:
            raise ScreenFailure("the reference frame is the empty screen")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and alive():
            seen = time.time() * 1000.0
            if self.matches(self.frame(), reference, drawn):
                return seen
            time.sleep(POLL_S)
        return None

    def save(self, frame, path):
        """The frame as a PPM picture (for a failure's report)."""
        width = self.stride // 4
        with open(path, "wb") as out:
            out.write(f"P6 {width} {self.height} 255\n".encode())
            for row in frame:
                out.write(bytes(b for i in range(0, len(row), 4) for b in (row[i + 2], row[i + 1], row[i])))

    def close(self):
        if getattr(self, "map", None) is not None:
            self.map.close()
            self.map = None
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
