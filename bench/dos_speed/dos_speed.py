#!/usr/bin/env python3
"""The DOS program's drawing speed against hand-written decoders and the floor.

Each measurement is the viewer drawing one of the DOSBox cases' pictures
with /W00 (no wait: detection, probe, mode set, palette, drawing, text
mode) against three programs built from refdec.asm for that screen (mode
set, palette, drawing, text mode), with the very same picture data behind
them:
  bytes   the byte-at-a-time reference decoder (refdec.asm)
  words   the reference that works in dwords (wordline.inc)
  floor   no decoder: the decoded screen behind it, copied with rep movsd
          (floor.inc); the data is decoded here, from the same picture

  tseng photo   P8BIG.EXE   640x480x256, ET4000 mode 2Eh (photo-like, 262 KB)
  tseng flat    P8FLAT.EXE  640x480x256, ET4000 mode 2Eh (flat blocks)
  vga 13h       P8MID.EXE   320x200x256, /VGA: mode 13h
  vga planar    P4VGA.EXE   640x480x16,  /VGA: mode 12h
  vesa photo    P8BIG.EXE   640x480x256, VBE mode 0101h on DOSBox's S3

First every program is run once with a key wait and its screenshot
compared with the viewer's: a reference or floor that draws anything else
than the viewer is no reference, and no figures are printed then. Then the
measurements of one machine run in one DOSBox session under
`cycles=fixed N`, so that the emulated time counts instructions, not the
host's speed; each run is timed in BIOS ticks (18.2 a second, to a
fraction through the timer's counter) by TICKS.COM before and after it.
Prints the ticks of each run and the best of each; then each program's
best as a multiple of the floor's, and the viewer's ratio to each
reference.

With --before VIEWER.EXE (another build's PICSTUB.EXE, say the one before
a change), that viewer is timed too, in the same sessions, on the same
pictures made for it, and its figures printed beside.

  dos_speed.py --build DIR [--cycles N] [--runs K] [--no-check] [--only NAME]
               [--before VIEWER.EXE]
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


KINDS = (("bytes", []), ("words", ["WORDS"]), ("floor", ["FLOOR"]))


def assemble(source, output, defines=()):
    subprocess.run(["nasm", "-f", "bin", "-I" + HERE + os.sep] + ["-D" + d for d in defines]
                   + ["-o", output, os.path.join(HERE, source)], check=True)


def decoded_lines(data, at, length):
    """One coded line of `length` bytes from data[at:]: its bytes and the
    offset after its code (a run past the line's end read whole)."""
    out = bytearray()
    while len(out) < length:
        code = data[at]
        at += 1
        if code < 0xC0:
            out.append(code)
        else:
            out += bytes([data[at]]) * (code & 0x3F)
            at += 1
    return bytes(out[:length]), at


def write_floor_picture(path):
    """Replaces a run-length picture's data by the bytes its screen shows, in
    the order floor.inc copies them, and the DOS header's sizes to match."""
    with open(path, "rb") as f:
        exe = bytearray(f.read())
    header = 0x200 + 0x03
    _, _, _, data_offset, width, height, per_line, bits, encoding = struct.unpack_from("<4H5h", exe, header)
    if encoding != 2:
        raise RuntimeError("%s is not run-length coded" % path)
    start = 0x200 + data_offset
    data = bytes(exe[start:]) + bytes(64)
    at = 0
    if 1 < bits <= 4:
        planes = [bytearray() for _ in range(bits)]
        for _ in range(height):
            for plane in planes:
                line, at = decoded_lines(data, at, (width + 7) // 8)
                plane += line
        screen = b"".join(planes)
    else:
        lines = []
        for _ in range(height):
            line, at = decoded_lines(data, at, per_line)
            lines.append(line)
        screen = b"".join(lines)
    exe[start:] = screen
    struct.pack_into("<HH", exe, 2, len(exe) % 512, (len(exe) + 511) // 512)
    with open(path, "wb") as f:
        f.write(exe)


def references(build, work, show, pictures):
    """(variant, kind) -> folder holding the pictures behind that program."""
    folders = {}
    for variant in sorted({m.variant for m in MEASURES}):
        for kind, defines in KINDS:
            tag = variant + kind.upper() + ("S" if show else "")
            program = os.path.join(work, "REF%s.EXE" % tag)
            assemble("refdec.asm", program, [variant] + defines + (["SHOW"] if show else []))
            folder = os.path.join(work, "ref" + tag)
            os.mkdir(folder)
            subprocess.run([os.path.join(build, "dosbox_pictures"), "make", program, folder], check=True)
            if kind == "floor":
                for picture in pictures:
                    write_floor_picture(os.path.join(folder, picture))
            folders[variant, kind] = folder
    return folders


def screen_of(dos, measure, program, args, results):
    got = dosbox_run.run(measure.machine, {"KEYWAIT.COM": os.path.join(dos, "KEYWAIT.COM"), "PIC.EXE": program},
                         "PIC.EXE" + args, keys=("enter",), screens_at={0}, results=results, timeout=300)
    return got.screens.get(0), got.problem


def check_screens(build, dos, work, measures):
    """True when every reference's and floor's screen is the viewer's, pixel
    for pixel."""
    shown = references(build, work, True, {m.picture for m in measures})
    jobs = []
    with ThreadPoolExecutor(max_workers=6) as pool:
        for index, m in enumerate(measures):
            base = os.path.join(work, "screens%d" % index)
            viewer = pool.submit(screen_of, dos, m, os.path.join(dos, "pictures", m.picture), m.args, base + "v")
            others = [(kind, pool.submit(screen_of, dos, m, os.path.join(shown[m.variant, kind], m.picture), "",
                                         base + kind)) for kind, _ in KINDS]
            jobs.append((m, viewer, others))
        good = True
        for m, viewer, others in jobs:
            viewer_png, viewer_problem = viewer.result()
            for kind, other in others:
                other_png, other_problem = other.result()
                if not viewer_png or not other_png:
                    print("%s: no screenshot (viewer %s / %s %s)" % (m.name, viewer_problem, kind, other_problem))
                    good = False
                    continue
                run = subprocess.run([os.path.join(build, "dosbox_pictures"), "compare", other_png, viewer_png],
                                     capture_output=True, text=True)
                print("%s: %s screen %s" % (m.name, kind, "= viewer's" if run.returncode == 0
                                            else "differs: " + run.stdout.strip()))
                good = good and run.returncode == 0
    return good


def time_machine(dos, machine, measures, timed, work, cycles, earlier):
    """One session: each measure's viewer (and the earlier viewer's, when
    given: the folder of its pictures), then its references and floor. For
    each measure, the ticks of the viewer(s) and of each kind."""
    programs = {"KEYWAIT.COM": os.path.join(dos, "KEYWAIT.COM"), "TICKS.COM": os.path.join(work, "TICKS.COM")}
    before = ["TICKS.COM"]
    for index, m in enumerate(measures):
        programs["V%d.EXE" % index] = os.path.join(dos, "pictures", m.picture)
        before += ["V%d.EXE%s /W00" % (index, m.args), "TICKS.COM"]
        if earlier:
            programs["M%d.EXE" % index] = os.path.join(earlier, m.picture)
            before += ["M%d.EXE%s /W00" % (index, m.args), "TICKS.COM"]
        for kind, _ in KINDS:
            name = "%s%d.EXE" % (kind[0].upper(), index)
            programs[name] = os.path.join(timed[m.variant, kind], m.picture)
            before += [name, "TICKS.COM"]
    last = before.pop()
    got = dosbox_run.run(machine, programs, last, before=before, cycles=cycles, timeout=900)
    counts = got.files.get("TICKS.BIN", b"")
    runs = (2 if earlier else 1) + len(KINDS)
    expected = 6 * (1 + runs * len(measures))
    if got.problem or len(counts) != expected:
        raise RuntimeError("%s session failed: %s (%d of %d bytes of tick counts)"
                           % (machine, got.problem, len(counts), expected))
    t = [ticks + ((65536 - counter) & 0xFFFF) / 65536.0
         for ticks, counter in struct.iter_unpack("<IH", counts)]
    spans = [t[i + 1] - t[i] for i in range(len(t) - 1)]
    return [spans[runs * i:runs * (i + 1)] for i in range(len(measures))]


def ticks_text(runs):
    return "%.2f [%s]" % (min(runs), ", ".join("%.2f" % t for t in runs))


def programs_timed(earlier):
    return ("viewer",) + (("before",) if earlier else ()) + tuple(kind for kind, _ in KINDS)


def print_tables(measures, ticks, cycles, runs, earlier):
    names = programs_timed(earlier)
    print("cycles=fixed %d, %d sessions per machine; BIOS ticks, best of each" % (cycles, runs))
    print("%-12s %-12s %-15s" % ("measure", "machine", "picture")
          + "".join(" %22s" % name for name in names))
    for m in measures:
        print("%-12s %-12s %-15s" % (m.name, m.machine, m.picture + m.args)
              + "".join(" %22s" % ticks_text(ticks[m.name][name]) for name in names))
    print()
    print("best as a multiple of the floor; the viewer's ratio to each reference" +
          (" and to the viewer before" if earlier else ""))
    print("%-12s %7s %7s %7s" % ("measure", "floor", "bytes", "words")
          + (" %7s" % "before" if earlier else "") + " %7s %13s %13s" % ("viewer", "viewer/bytes", "viewer/words")
          + (" %14s" % "viewer/before" if earlier else ""))
    for m in measures:
        best = {name: min(ticks[m.name][name]) for name in names}
        floor = max(best["floor"], 1e-6)
        print("%-12s %7.2f %6.2fx %6.2fx" % (m.name, best["floor"], best["bytes"] / floor, best["words"] / floor)
              + (" %6.2fx" % (best["before"] / floor) if earlier else "")
              + " %6.2fx %13.2f %13.2f" % (best["viewer"] / floor, best["viewer"] / best["bytes"],
                                            best["viewer"] / best["words"])
              + (" %14.2f" % (best["viewer"] / best["before"]) if earlier else ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the CMake build folder")
    parser.add_argument("--cycles", type=int, default=1500, help="DOSBox fixed cycles (default 1500)")
    parser.add_argument("--runs", type=int, default=2, help="sessions per machine (default 2)")
    parser.add_argument("--no-check", action="store_true", help="skip the screenshot comparison")
    parser.add_argument("--only", action="append", default=[], help="a measure's name (repeatable)")
    parser.add_argument("--before", help="another build's PICSTUB.EXE, timed beside the viewer")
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
        timed = references(build, work, False, {m.picture for m in measures})
        earlier = None
        if options.before:
            earlier = os.path.join(work, "before")
            os.mkdir(earlier)
            subprocess.run([os.path.join(build, "dosbox_pictures"), "make", os.path.abspath(options.before), earlier],
                           check=True)
        machines = sorted({m.machine for m in measures})
        ticks = {m.name: {name: [] for name in programs_timed(earlier)} for m in measures}
        try:
            with ThreadPoolExecutor(max_workers=min(6, len(machines) * options.runs)) as pool:
                sessions = []
                for machine in machines:
                    group = [m for m in measures if m.machine == machine]
                    for _ in range(options.runs):
                        sessions.append((group, pool.submit(time_machine, dos, machine, group, timed, work,
                                                            options.cycles, earlier)))
                for group, session in sessions:
                    for m, spans in zip(group, session.result()):
                        for name, span in zip(programs_timed(earlier), spans):
                            ticks[m.name][name].append(span)
        except RuntimeError as error:
            print(error)
            return 1

    print_tables(measures, ticks, options.cycles, options.runs, earlier)
    return 0


if __name__ == "__main__":
    sys.exit(main())
