# SPDX-License-Identifier: MIT
"""The DOS program in DOSBox, a real BIOS and DOS, against the native core.

DOCVIEW.COM, the built manual, must be what docbind --dos makes of the
scenario table's manual. For each scenario that ends with Esc, DOSBox runs
the program headless with the key feeder resident, which types every key
but the Esc, then saves the text screen and cursor and ends the program.
The screen must be the native core's frame for that point, and the files
Print wrote must be the native ones. Without dosbox the test is skipped.

  dosbox_smoke_test.py --dosbox D --program DOCVIEW.COM --feeder F
                       --frames F --docbind D --root R
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frames  # noqa: E402
import pc  # noqa: E402

SKIP = 77  # ctest's SKIP_RETURN_CODE for this test
ESC = [1, 0x1B]

CONFIG = """[sdl]
fullscreen=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[serial]
serial1=disabled
serial2=disabled
[autoexec]
mount c "{drive}"
c:
FEEDER.COM
DOCVIEW.COM
exit
"""


def run_dosbox(dosbox, program, feeder, keys, directory):
    """Runs the program with the keys; returns the saved screen as a
    pc.Frame and the other files left on drive C."""
    drive = os.path.join(directory, "c")
    os.makedirs(drive)
    with open(os.path.join(drive, "DOCVIEW.COM"), "wb") as f:
        f.write(program)
    with open(os.path.join(drive, "FEEDER.COM"), "wb") as f:
        f.write(feeder + struct.pack("<H", len(keys)))
        for scan, ch in keys:
            f.write(struct.pack("<H", scan << 8 | ch))
    config = os.path.join(directory, "dosbox.conf")
    with open(config, "w") as f:
        f.write(CONFIG.format(drive=drive))
    # DOSBox keeps its own configuration under HOME: give it one of ours.
    environment = dict(os.environ, HOME=directory, SDL_VIDEODRIVER="dummy",
                       SDL_AUDIODRIVER="dummy")
    result = subprocess.run([dosbox, "-conf", config], env=environment,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=120)
    screen_path = os.path.join(drive, "SCREEN.BIN")
    if not os.path.exists(screen_path):
        raise RuntimeError("the feeder saved no screen; dosbox said:\n" +
                           result.stdout.decode(errors="replace"))
    with open(screen_path, "rb") as f:
        screen = f.read()
    if len(screen) != 4002:
        raise RuntimeError(f"SCREEN.BIN has {len(screen)} bytes, not 4002")
    frame = pc.Frame(screen[0:4000:2], screen[1:4000:2],
                     (screen[4001], screen[4000]), (0, 0, 0))
    frame.view = None  # DOSBox shows no memory here
    written = {}
    for name in sorted(os.listdir(drive)):
        if name not in ("DOCVIEW.COM", "FEEDER.COM", "SCREEN.BIN"):
            with open(os.path.join(drive, name), "rb") as f:
                written[name.upper()] = f.read()
    return frame, written


def main():
    parser = argparse.ArgumentParser()
    for option in ("--program", "--feeder", "--frames", "--docbind",
                   "--root"):
        parser.add_argument(option, required=True)
    parser.add_argument("--dosbox", default="")
    args = parser.parse_args()
    dosbox = args.dosbox or shutil.which("dosbox")
    if not dosbox or not os.path.exists(dosbox):
        print("SKIPPED: dosbox is not installed (Debian: apt-get install "
              "dosbox; scripts/install-deps.sh --test installs it)")
        return SKIP

    with open(args.program, "rb") as f:
        program = f.read()
    with open(args.feeder, "rb") as f:
        feeder = f.read()
    scenarios = frames.load(args.frames)
    failures = 0
    with tempfile.TemporaryDirectory() as directory:
        manual = next(s for s in scenarios if s["document"] == "manual")
        bound = frames.bind(args.docbind,
                            os.path.join(args.root, manual["text"]),
                            manual["title"],
                            os.path.join(directory, "manual.com"))
        if bound != program:
            print(f"{args.program} is not what docbind --dos makes of the "
                  "manual")
            return 1
        for s in scenarios:
            if s["end"] != "quit" or s["document"] != "manual":
                continue
            keys = [tuple(k) for k in s["keys"][:-1]]
            assert s["keys"][-1] == ESC
            frame, written = run_dosbox(
                dosbox, program, feeder, keys,
                os.path.join(directory, s["scenario"]))
            differs = frames.difference(s["frames"][len(keys)], frame)
            if written != frames.files(s):
                differs += (f"\n  files native {sorted(s['files'])} "
                            f"dosbox {sorted(written)}, or their bytes")
            if differs:
                print(frames.describe(s, len(keys)) + "\n" + differs)
                failures += 1
            else:
                print(f"{s['scenario']}: {len(keys)} keys, the screen and "
                      f"{len(written)} files as the native core has them")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
