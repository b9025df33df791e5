"""The characters each font of the front-end export carries, read from the fonts' own character
maps. The end-to-end flows use the standard library only, so shipped_coverage() runs this file
under Debian's python3, which has python3-fonttools (and python3-brotli for woff2)."""
import glob
import json
import os
import subprocess
import sys

DEBIAN_PYTHON = "/usr/bin/python3"


def shipped_coverage(export_dir):
    """{family name: set of code points} over every woff2 file under export_dir."""
    fonts = sorted(glob.glob(os.path.join(export_dir, "**", "*.woff2"), recursive=True))
    if not fonts:
        raise AssertionError(f"the export under {export_dir} ships no font")
    reply = subprocess.run([DEBIAN_PYTHON, "-B", __file__, *fonts], capture_output=True, text=True, timeout=120)
    if reply.returncode != 0:
        raise AssertionError(f"reading the shipped fonts failed: {reply.stderr.strip()}")
    return {family: set(points) for family, points in json.loads(reply.stdout).items()}


def _read(paths):
    from fontTools.ttLib import TTFont  # only under Debian's python3
    families = {}
    for path in paths:
        font = TTFont(path)
        names = font["name"]
        # The typographic family (16) where the font has one, else the family (1): "Inter", not "Inter SemiBold".
        family = str(names.getName(16, 3, 1, 0x409) or names.getName(1, 3, 1, 0x409))
        families.setdefault(family, set()).update(font.getBestCmap())
    return {family: sorted(points) for family, points in families.items()}


if __name__ == "__main__":
    json.dump(_read(sys.argv[1:]), sys.stdout)
