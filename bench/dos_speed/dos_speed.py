#!/usr/bin/env python3
"""The DOS program's drawing speed against a minimal hand-written decoder.

Both draw the same 640x480 256-colour run-length picture (P8BIG.EXE of the
DOSBox cases: photo-like shading, 262 KB of coded lines) into the Tseng Labs
ET4000 mode 2Eh on DOSBox's svga_et4000 machine, under `cycles=fixed N`,
so that the emulated time counts instructions, not the host's speed:

  PICSTUB.EXE's picture with /W00 (no wait: detection, probe, mode set,
  palette, drawing, text mode), and REFDEC.EXE (refdec.asm: mode set,
  palette, drawing, text mode) with the same picture data behind it.

Each run is timed in BIOS ticks (18.2 a second) by TICKS.COM before and
after it. Prints both counts and their ratio.

  dos_speed.py --build DIR [--cycles N] [--runs K]
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "dosbox"))
import dosbox_run  # noqa: E402


def assemble(source, output):
    subprocess.run(["nasm", "-f", "bin", "-o", output, os.path.join(HERE, source)], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the CMake build folder")
    parser.add_argument("--cycles", type=int, default=1500, help="DOSBox fixed cycles (default 1500)")
    parser.add_argument("--runs", type=int, default=2, help="sessions to run (default 2)")
    options = parser.parse_args()
    dos = os.path.join(os.path.abspath(options.build), "dos")
    viewer_picture = os.path.join(dos, "pictures", "P8BIG.EXE")

    with tempfile.TemporaryDirectory(prefix="picstub-speed-") as work:
        assemble("refdec.asm", os.path.join(work, "REFDEC.EXE"))
        assemble("ticks.asm", os.path.join(work, "TICKS.COM"))
        reference = os.path.join(work, "reference")
        os.mkdir(reference)
        subprocess.run([os.path.join(options.build, "dosbox_pictures"), "make", os.path.join(work, "REFDEC.EXE"),
                        reference], check=True)
        programs = {
            "KEYWAIT.COM": os.path.join(dos, "KEYWAIT.COM"),
            "TICKS.COM": os.path.join(work, "TICKS.COM"),
            "PIC.EXE": viewer_picture,
            "REF.EXE": os.path.join(reference, "P8BIG.EXE"),
        }
        viewer_ticks, reference_ticks = [], []
        for _ in range(options.runs):
            got = dosbox_run.run("svga_et4000", programs, "TICKS.COM",
                                 before=["TICKS.COM", "PIC.EXE /W00", "TICKS.COM", "REF.EXE"],
                                 cycles=options.cycles, timeout=600)
            counts = got.files.get("TICKS.BIN", b"")
            if got.problem or len(counts) != 12:
                print("session failed: %s (%d bytes of tick counts)" % (got.problem, len(counts)))
                return 1
            t = struct.unpack("<3I", counts)
            viewer_ticks.append(t[1] - t[0])
            reference_ticks.append(t[2] - t[1])

    viewer, ref = min(viewer_ticks), min(reference_ticks)
    print("cycles=fixed %d, svga_et4000, 640x480x256 run-length, %d runs" % (options.cycles, options.runs))
    print("PICSTUB.EXE /W00: %s ticks" % viewer_ticks)
    print("REFDEC.EXE:       %s ticks" % reference_ticks)
    print("ratio PICSTUB / reference: %.2f" % (viewer / ref))
    return 0


if __name__ == "__main__":
    sys.exit(main())
