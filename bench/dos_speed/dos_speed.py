#!/usr/bin/env python3
"""The DOS program's drawing speed against a tuned hand-written decoder.

Each measurement is the viewer drawing one of the DOSBox cases' pictures
with /W00 (no wait: detection, probe, mode set, palette, drawing, text
mode) against REFDEC (refdec.asm, built for that screen: mode set, palette,
drawing, text mode) with the very same picture data behind it:

  tseng photo   P8BIG.EXE   640x480x256, ET4000 mode 2Eh (photo-like, 262 KB)
  tseng flat    P8FLAT.EXE  640x480x256, ET4000 mode 2Eh (flat blocks)
  vga 13h       P8MID.EXE   320x200x256, /VGA: mode 13h
  vga planar    P4VGA.EXE   640x480x16,  /VGA: mode 12h
  vesa photo    P8BIG.EXE   640x480x256, VBE mode 0101h on DOSBox's S3

First every pair is drawn once with a key wait and the two screenshots are
compared: a reference that draws anything else than the viewer is no
reference, and no figures are printed then. Then the measurements of one
machine run in one DOSBox session under `cycles=fixed N`, so that the
emulated time counts instructions, not the host's speed; each run is timed
in BIOS ticks (18.2 a second, to a fraction through the timer's counter)
by TICKS.COM before and after it. Prints the ticks of each run, the best of
each, and the ratio viewer / reference.

  dos_speed.py --build DIR [--cycles N] [--runs K] [--no-check] [--only NAME]
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "dosbox"))
import dosbox_run  # noqa: E402


class Measure:
    def __init__(self, name, machine, picture, args, variant):
        self.name, self.machine, self.picture, self.args, self.variant = name, machine, picture, args, variant


MEASURES = [
    Measure("tseng photo", "svga_et4000", "P8BIG.EXE", "", "TSENG"),
    Measure("tseng flat", "svga_et4000", "P8FLAT.EXE", "", "TSENG"),
    Measure("vga 13h", "svga_et4000", "P8MID.EXE", " /VGA", "MODE13"),
    Measure("vga planar", "svga_et4000", "P4VGA.EXE", " /VGA", "PLANAR"),
    Measure("vesa photo", "svga_s3", "P8BIG.EXE", "", "VESA"),
]


def assemble(source, output, defines=()):
    subprocess.run(["nasm", "-f", "bin"] + ["-D" + d for d in defines] + ["-o", output, os.path.join(HERE, source)],
                   check=True)


def references(build, work, show):
    """Variant -> folder holding every DOSBox picture behind that reference."""
    folders = {}
    for variant in sorted({m.variant for m in MEASURES}):
        tag = variant + ("S" if show else "")
        program = os.path.join(work, "REF%s.EXE" % tag)
        assemble("refdec.asm", program, [variant] + (["SHOW"] if show else []))
        folder = os.path.join(work, "ref" + tag)
        os.mkdir(folder)
        subprocess.run([os.path.join(build, "dosbox_pictures"), "make", program, folder], check=True)
        folders[variant] = folder
    return folders


def screen_of(dos, measure, program, args, results):
    got = dosbox_run.run(measure.machine, {"KEYWAIT.COM": os.path.join(dos, "KEYWAIT.COM"), "PIC.EXE": program},
                         "PIC.EXE" + args, keys=("enter",), screens_at={0}, results=results, timeout=300)
    return got.screens.get(0), got.problem


def check_screens(build, dos, work, measures):
    """True when every reference's screen is the viewer's, pixel for pixel."""
    shown = references(build, work, show=True)
    jobs = []
    with ThreadPoolExecutor(max_workers=6) as pool:
        for index, m in enumerate(measures):
            base = os.path.join(work, "screens%d" % index)
            viewer = pool.submit(screen_of, dos, m, os.path.join(dos, "pictures", m.picture), m.args, base + "v")
            ref = pool.submit(screen_of, dos, m, os.path.join(shown[m.variant], m.picture), "", base + "r")
            jobs.append((m, viewer, ref))
        good = True
        for m, viewer, ref in jobs:
            (viewer_png, viewer_problem), (ref_png, ref_problem) = viewer.result(), ref.result()
            if not viewer_png or not ref_png:
                print("%s: no screenshot (%s / %s)" % (m.name, viewer_problem, ref_problem))
                good = False
                continue
            run = subprocess.run([os.path.join(build, "dosbox_pictures"), "compare", ref_png, viewer_png],
                                 capture_output=True, text=True)
            print("%s: reference screen %s" % (m.name, "= viewer's" if run.returncode == 0
                                                  else "differs: " + run.stdout.strip()))
            good = good and run.returncode == 0
    return good


def time_machine(dos, machine, measures, timed, work, cycles):
    """One session: each measure's viewer, then its reference. Ticks lists."""
    programs = {"KEYWAIT.COM": os.path.join(dos, "KEYWAIT.COM"), "TICKS.COM": os.path.join(work, "TICKS.COM")}
    before = ["TICKS.COM"]
    for index, m in enumerate(measures):
        programs["V%d.EXE" % index] = os.path.join(dos, "pictures", m.picture)
        programs["R%d.EXE" % index] = os.path.join(timed[m.variant], m.picture)
        before += ["V%d.EXE%s /W00" % (index, m.args), "TICKS.COM", "R%d.EXE" % index, "TICKS.COM"]
    last = before.pop()
    got = dosbox_run.run(machine, programs, last, before=before, cycles=cycles, timeout=900)
    counts = got.files.get("TICKS.BIN", b"")
    expected = 6 * (1 + 2 * len(measures))
    if got.problem or len(counts) != expected:
        raise RuntimeError("%s session failed: %s (%d of %d bytes of tick counts)"
                           % (machine, got.problem, len(counts), expected))
    t = [ticks + ((65536 - counter) & 0xFFFF) / 65536.0
         for ticks, counter in struct.iter_unpack("<IH", counts)]
    return [(t[2 * i + 1] - t[2 * i], t[2 * i + 2] - t[2 * i + 1]) for i in range(len(measures))]


def ticks_text(runs):
    return "%.2f [%s]" % (min(runs), ", ".join("%.2f" % t for t in runs))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the CMake build folder")
    parser.add_argument("--cycles", type=int, default=1500, help="DOSBox fixed cycles (default 1500)")
    parser.add_argument("--runs", type=int, default=2, help="sessions per machine (default 2)")
    parser.add_argument("--no-check", action="store_true", help="skip the screenshot comparison")
    parser.add_argument("--only", action="append", default=[], help="a measure's name (repeatable)")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    dos = os.path.join(build, "dos")
    measures = [m for m in MEASURES if not options.only or m.name in options.only]
    if not measures:
        parser.error("no such measure; there are: " + ", ".join(m.name for m in MEASURES))

    with tempfile.TemporaryDirectory(prefix="picstub-speed-") as work:
        if not options.no_check and not check_screens(build, dos, work, measures):
            print("a reference draws another screen than the viewer: no figures")
            return 1
        assemble("ticks.asm", os.path.join(work, "TICKS.COM"))
        timed = references(build, work, show=False)
        machines = sorted({m.machine for m in measures})
        ticks = {m.name: ([], []) for m in measures}
        try:
            with ThreadPoolExecutor(max_workers=min(6, len(machines) * options.runs)) as pool:
                sessions = []
                for machine in machines:
                    group = [m for m in measures if m.machine == machine]
                    for _ in range(options.runs):
                        sessions.append((group, pool.submit(time_machine, dos, machine, group, timed, work,
                                                            options.cycles)))
                for group, session in sessions:
                    for m, (viewer, ref) in zip(group, session.result()):
                        ticks[m.name][0].append(viewer)
                        ticks[m.name][1].append(ref)
        except RuntimeError as error:
            print(error)
            return 1

    print("cycles=fixed %d, %d sessions per machine; BIOS ticks, best of each" % (options.cycles, options.runs))
    print("%-12s %-12s %-15s %22s %22s %6s" % ("measure", "machine", "picture", "viewer", "reference", "ratio"))
    for m in measures:
        viewer, ref = ticks[m.name]
        print("%-12s %-12s %-15s %22s %22s %6.2f" % (m.name, m.machine, m.picture + m.args,
                                                    ticks_text(viewer), ticks_text(ref),
                                                    min(viewer) / max(1, min(ref))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
