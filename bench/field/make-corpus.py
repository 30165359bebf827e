#!/usr/bin/env python3
"""Writes the field benchmark's packages, byte for byte the same on every run
(fixed seeds, fixed times and attributes; deflate output as this machine's
zlib makes it).

    make-corpus.py EXAMPLES_DIR OUTDIR [NAME...]

Every package carries the sample's scatter.txt, type.txt and updater script
(EXAMPLES_DIR/package-match), so the sample device accepts it with 0:
  typical        ~200 MB, 39 entries: images stored, system files deflated
  large          ~1.9 GB, 23 entries, the three needed entries last
  many-ascending, many-descending, many-random
                 65,000 small deflated entries, names in that order
  big-script     ~20 MB, 33 entries, a 2 MB updater script
Without NAMEs all are written.
"""

import os
import random
import sys
import zipfile
import zlib

SCRIPT = "META-INF/com/google/android/updater-script"
WHEN = (2014, 12, 15, 12, 0, 0)
MB = 1 << 20
# Central directory offsets stay below 2**31 - 1, so no package needs Zip64.
LARGE_TOTAL = 1_900_000_000


def info(name, method):
    entry = zipfile.ZipInfo(name, WHEN)
    entry.compress_type = method
    entry.create_system = 3
    entry.external_attr = 0o644 << 16
    return entry


class Package:
    def __init__(self, path):
        self.zip = zipfile.ZipFile(path, "w", allowZip64=False)

    def add(self, name, data, method=zipfile.ZIP_DEFLATED):
        self.zip.writestr(info(name, method), data)

    def add_stored_stream(self, name, size, block, offset):
        """A stored entry of `size` bytes cut from `block` repeated, starting
        at `offset`, written without holding the entry whole."""
        entry = info(name, zipfile.ZIP_STORED)
        entry.file_size = size
        with self.zip.open(entry, "w") as out:
            position = offset % len(block)
            remaining = size
            while remaining > 0:
                piece = block[position:position + remaining]
                out.write(piece)
                remaining -= len(piece)
                position = 0

    def close(self):
        self.zip.close()


def needed(examples):
    base = os.path.join(examples, "package-match")
    result = {}
    for name in ("scatter.txt", "type.txt", SCRIPT):
        with open(os.path.join(base, name), "rb") as source:
            result[name] = source.read()
    return result


def texty(rng, size):
    """Bytes that deflate to about half their size, like program files."""
    table = bytes((b"etaoinshrdlucmfw" * 16)[i] for i in range(256))
    return rng.randbytes(size).translate(table)


def typical(path, wanted, rng):
    block = rng.randbytes(8 * MB)
    package = Package(path)
    package.add(SCRIPT, wanted[SCRIPT])
    images = [("boot.img", 8), ("recovery.img", 9), ("logo.bin", 3),
              ("lk.bin", 1), ("secro.img", 1), ("system-patch.dat", 144)]
    for index, (name, megabytes) in enumerate(images):
        package.add_stored_stream(name, megabytes * MB, block, index * 4099)
        if name == "recovery.img":
            package.add("scatter.txt", wanted["scatter.txt"])
            package.add("type.txt", wanted["type.txt"])
    for index in range(30):
        package.add(f"system/app/Component{index:02d}.apk",
                    texty(rng, 3 * MB // 2))
    package.close()


def large(path, wanted, rng):
    block = rng.randbytes(8 * MB)
    package = Package(path)
    entries = 20
    # Headers, the three needed entries and the central directory fit in the
    # last megabyte.
    each = (LARGE_TOTAL - MB) // entries
    for index in range(entries):
        package.add_stored_stream(f"system/vendor/image{index:02d}.bin", each,
                                  block, index * 7919)
    for name in ("scatter.txt", "type.txt", SCRIPT):
        package.add(name, wanted[name])
    package.close()


def many_names(rng):
    folders = ["app", "framework", "lib", "media/audio/ui", "fonts",
               "usr/share/zoneinfo", "etc/permissions", "priv-app",
               "media/audio/ringtones", "usr/keychars"]
    extensions = ["apk", "so", "xml", "ogg", "ttf", "odex", "jar", "bin"]
    names = []
    for index in range(65000 - 3):
        folder = folders[index % len(folders)]
        extension = extensions[(index // 7) % len(extensions)]
        names.append(f"system/{folder}/item{rng.randrange(1 << 30):08x}"
                     f"-{index:05d}.{extension}")
    return names


def many(path, wanted, rng, order):
    names = many_names(random.Random(65000)) + list(wanted)
    if order == "ascending":
        names.sort()
    elif order == "descending":
        names.sort(reverse=True)
    else:
        rng.shuffle(names)
    package = Package(path)
    for name in names:
        if name in wanted:
            package.add(name, wanted[name])
        else:
            package.add(name, texty(rng, rng.randrange(16, 400)))
    package.close()


def big_script(path, wanted, rng):
    # The identity lines stay first, as in a real script; the rest is the
    # per-file work a large update does, which the check reads past.
    lines = [wanted[SCRIPT]]
    size = len(wanted[SCRIPT])
    index = 0
    while size < 2 * MB:
        line = (f'set_metadata("/system/app/Component{index:05d}.apk", "uid", '
                f'0, "gid", 0, "mode", 0644, "capabilities", 0x0);\n').encode()
        lines.append(line)
        size += len(line)
        index += 1
    package = Package(path)
    package.add("scatter.txt", wanted["scatter.txt"])
    package.add("type.txt", wanted["type.txt"])
    for index in range(30):
        package.add(f"system/app/Component{index:02d}.apk",
                    texty(rng, 2 * MB // 3))
    package.add(SCRIPT, b"".join(lines))
    package.close()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    examples, outdir = sys.argv[1], sys.argv[2]
    chosen = sys.argv[3:] or ["typical", "large", "many-ascending",
                              "many-descending", "many-random", "big-script"]
    wanted = needed(examples)
    makers = {
        "typical": lambda path, rng: typical(path, wanted, rng),
        "large": lambda path, rng: large(path, wanted, rng),
        "many-ascending": lambda path, rng: many(path, wanted, rng, "ascending"),
        "many-descending": lambda path, rng: many(path, wanted, rng,
                                                  "descending"),
        "many-random": lambda path, rng: many(path, wanted, rng, "random"),
        "big-script": lambda path, rng: big_script(path, wanted, rng),
    }
    os.makedirs(outdir, exist_ok=True)
    for name in chosen:
        path = os.path.join(outdir, name + ".zip")
        makers[name](path, random.Random(zlib.crc32(name.encode())))
        print(f"{name}: {os.path.getsize(path)} bytes", flush=True)


if __name__ == "__main__":
    main()
