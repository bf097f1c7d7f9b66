#!/usr/bin/env python3
"""End-to-end cases of the DOS program in DOSBox-X (the npm package
"emulators" under Node), each checked against the model PC (picexe show)
set up the same way: pixel for pixel, exit code and text.

  dosbox_x_cases.py --list                                   the case names
  dosbox_x_cases.py --build DIR --modules NODE_MODULES --case NAME

DIR is the CMake build folder, as for tests/dosbox/cases.py; each case leaves
its screens, the model's and DOSBox-X's, its log and result.json in
DIR/dosbox-x-results/NAME/. A run in which the emulator itself fails (a
WebAssembly trap, now and then) is run once more; the second result counts.
"""

import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import cases as dosbox_cases  # noqa: E402
import dosbox_run  # noqa: E402
import machine_matrix  # noqa: E402

Case = dosbox_cases.Case


def case(name, machine, card, picture, args="", settings=None, model_knobs=(), compare_options=(),
         expect_log=None, **others):
    """A Case of the DOSBox suite, with DOSBox-X's configuration lines
    (settings), the model's knobs for the same machine, options for the
    screen comparison and a text the emulator's log must hold."""
    c = Case(name, machine, card, picture, args, model_knobs=list(model_knobs), **others)
    c.settings = settings or {}
    c.compare_options = list(compare_options)
    c.expect_log = expect_log
    return c


def vesa(granularity, window):
    """S3 VESA with the given WinGranularity and WinSize. The emulator's
    window reaches the whole 64 KB at A000 whatever WinSize says."""
    return dict(settings={"video": {"vbe window granularity": granularity, "vbe window size": window}},
                model_knobs=["--vesa-granularity", str(granularity), "--vesa-window-size", str(window),
                             "--vesa-window-reaches-64k"])


CASES = [
    # Detection without switches; the 640x480 256-colour picture needs the
    # super VGA probe.
    case("detect_tseng", "svga_et4000", "tseng", "P8BIG.EXE"),
    case("detect_paradise", "svga_paradise", "paradise", "P8BIG.EXE"),
    case("detect_nolfb_vesa", "vesa_nolfb", "vesa", "P8BIG.EXE"),
    case("detect_oldvbe_vesa", "vesa_oldvbe", "vesa", "P8BIG.EXE"),
    # The ET3000 has no CRTC 33h: the Tseng test finds a plain VGA.
    case("detect_et3000", "svga_et3000", "tseng", "P8BIG.EXE", model_knobs=["--tseng-crtc33-bits", "0"]),
    case("detect_vgaonly_256", "vgaonly", "vga", "P8BIG.EXE"),
    case("detect_vgaonly_16", "vgaonly", "vga", "P4VGA.EXE"),
    # VESA windows of 16, 32 and 64 KB moved in steps of 4, 16 and 64 KB.
    case("vesa_g4_w16", "svga_s3", "vesa", "P8BIG.EXE", **vesa(4, 16)),
    case("vesa_g4_w32", "svga_s3", "vesa", "P8BIG.EXE", **vesa(4, 32)),
    case("vesa_g4_w64", "svga_s3", "vesa", "P8BIG.EXE", **vesa(4, 64)),
    case("vesa_g16_w16", "svga_s3", "vesa", "P8BIG.EXE", **vesa(16, 16)),
    case("vesa_g16_w32", "svga_s3", "vesa", "P8BIG.EXE", **vesa(16, 32)),
    case("vesa_g16_w64", "svga_s3", "vesa", "P8BIG.EXE", **vesa(16, 64)),
    case("vesa_g64_w64", "svga_s3", "vesa", "P8BIG.EXE", **vesa(64, 64)),
    # The EGA's text mode maps only B800: A000 does not answer, here as on
    # the model's EGA, and the EGA BIOS call finds the card.
    case("detect_ega", "ega", "ega", "P4EGA.EXE"),
    # DOSBox-X's cga and hercules machines answer at A000 with RAM, which
    # makes no EGA without an EGA BIOS.
    case("detect_cga", "cga", "cga", "P1CGA.EXE", model_knobs=["--unmapped-a000-ram"]),
    case("detect_hercules", "hercules", "hercules", "P1HER.EXE", model_knobs=["--unmapped-a000-ram"],
         compare_options=["--monochrome"]),
    # The ATI machines carry the ATI signs, but their BIOS refuses mode 0x62
    # and stays in text mode: the viewer reads the mode back and ends with
    # exit code 2; its choice shows in the emulator's log.
    case("detect_ati_vgawonder", "svga_ati_vgawonder", "ati", "P8BIG.EXE", keys=(), screen=False,
         expect_log="illegal mode 62", expect_code=2, expect_text=b"Inappropriate video card.",
         model_knobs=["--chipset-mode-refused"]),
    case("detect_ati_mach64", "svga_ati_mach64", "ati", "P8BIG.EXE", keys=(), screen=False,
         expect_log="illegal mode 62", expect_code=2, expect_text=b"Inappropriate video card.",
         model_knobs=["--chipset-mode-refused"]),
    # Each adapter switch on its machine. Hercules pixels are green here.
    case("switch_ega", "ega", "ega", "P4EGA.EXE", " /EGA"),
    case("switch_cga", "cga", "cga", "P1CGA.EXE", " /CGA"),
    case("switch_hercules", "hercules", "hercules", "P1HER.EXE", " /HER", compare_options=["--monochrome"]),
    case("switch_vesa", "svga_s3", "vesa", "P8BIG.EXE", " /VSA"),
    case("vga_switch_256", "svga_et4000", "tseng", "P8MID.EXE", " /VGA"),
    case("smaller_than_screen", "svga_et4000", "tseng", "P8SMALL.EXE"),
    # Exit codes and texts.
    case("usage_text", "svga_et4000", "tseng", "P8BIG.EXE", " ?", keys=(), screen=False, expect_code=0,
         expect_text=b"       Command line display overrides:\r\n"),
    case("version_text", "svga_et4000", "tseng", "P8BIG.EXE", " /VER", keys=(), screen=False, expect_code=0,
         expect_text=b"number of the software in this picture is 1.5.\r\n"),
    case("key_escape", "svga_et4000", "tseng", "P8SMALL.EXE", keys=("esc",), screen=False, expect_code=27),
    case("wait_one_second", "svga_et4000", "tseng", "P8SMALL.EXE", " /W01", keys=(), screen=False,
         expect_code=0),
    case("wait_key_typed_ahead", "svga_et4000", "tseng", "P8SMALL.EXE", " /W01 /KEY", keys=(), screen=False,
         typed_ahead="x", expect_code=ord("x")),
    case("inappropriate_ega", "svga_et4000", "tseng", "P8BIG.EXE", " /EGA", keys=(), screen=False,
         expect_code=2, expect_text=b"Inappropriate video card."),
    case("fade_in", "svga_et4000", "tseng", "P8BIG.EXE", " /FAD", also_like=""),
    case("keep_graphics", "svga_et4000", "tseng", "P8SMALL.EXE", " /DIS", screen=False, final=True),
    case("platform_timer", "svga_et4000", None, None, " T", keys=(), screen=False, program="PLATTEST.EXE",
         expect_code=0),
]

# Every machine against every kind of picture (tests/dosbox/machine_matrix.py),
# one session a machine.
for _row in machine_matrix.rows_of("dosbox-x"):
    _c = case("matrix_" + _row.machine, _row.machine, None, None, screen=False,
              compare_options=["--monochrome"] if _row.machine == "hercules" else [])
    _c.matrix_row = _row
    CASES.append(_c)


# The line decoder's paths, the same cases as in the DOSBox suite.
CASES += [case(*path) for path in dosbox_cases.DECODER_PATHS]

# The machines of this emulator build (an unknown name silently becomes
# svga_s3, and asking the emulator which one runs now and then crashes it).
MACHINES = {"hercules", "mda", "cga", "tandy", "pcjr", "mcga", "ega", "ega200", "vgaonly", "svga_s3", "svga_et3000",
            "svga_et4000", "svga_paradise", "vesa_nolfb", "vesa_oldvbe", "svga_ati_egavgawonder",
            "svga_ati_vgawonder", "svga_ati_vgawonderplus", "svga_ati_vgawonderxl", "svga_ati_vgawonderxl24",
            "svga_ati_mach8", "svga_ati_mach32", "svga_ati_mach64"}
for _c in CASES:
    assert _c.machine in MACHINES, "no machine " + _c.machine


class Got:
    """What one DOSBox-X session gave, in the shape the DOSBox suite's
    model comparison reads."""

    def __init__(self, result):
        self.exit_code = result["exitCode"]
        self.text = result["text"].encode("latin-1")
        self.screens = {int(n): shot for n, shot in result["screens"].items()}
        self.final_screen = result["finalScreen"]
        self.problem = result["problem"]
        self.crashed = result["crashed"]
        self.series = [dosbox_run.SeriesRun(ran["exitCode"], ran["text"].encode("latin-1"), ran["screen"], ran["mode"])
                       for ran in result.get("series") or []]


def session(build, modules, c, out_dir):
    row = getattr(c, "matrix_row", None)
    if row:
        files, command = machine_matrix.files(build), None
    else:
        files, command = dosbox_cases.case_files(build, c)
    spec = {"machine": c.machine, "settings": c.settings, "files": files, "command": command,
            "keys": c.keys, "screens": [0] if c.screen else [], "final": c.final,
            "typedAhead": c.typed_ahead, "out": out_dir, "timeoutSeconds": 60}
    if row:
        spec.update(series=[picture for _, picture in machine_matrix.PICTURES], keys=[], timeoutSeconds=120)
    spec_path = os.path.join(out_dir, "spec.json")
    with open(spec_path, "w") as f:
        json.dump(spec, f, indent=1)
    result_path = os.path.join(out_dir, "result.json")
    if os.path.exists(result_path):
        os.remove(result_path)
    run = subprocess.run(["node", os.path.join(HERE, "dosbox_x_run.js"), modules, spec_path],
                         capture_output=True, timeout=spec["timeoutSeconds"] + 30)
    if not os.path.exists(result_path):
        raise RuntimeError("dosbox_x_run.js gave no result: " + run.stderr.decode(errors="replace")[-2000:])
    with open(result_path) as f:
        return Got(json.load(f))


def run_case(build, modules, c):
    out_dir = os.path.join(build, "dosbox-x-results", c.name)
    os.makedirs(out_dir, exist_ok=True)
    failures = []
    got = session(build, modules, c, out_dir)
    if got.crashed:
        print("%s: the emulator failed (%s); running the case once more" % (c.name, got.problem.splitlines()[0]))
        os.replace(os.path.join(out_dir, "dosbox-x.log"), os.path.join(out_dir, "dosbox-x-failed.log"))
        got = session(build, modules, c, out_dir)
    if got.problem:
        failures.append("DOSBox-X: " + got.problem)
    if getattr(c, "matrix_row", None) and not got.problem:
        picexe = dosbox_cases.PICEXE or os.path.join(build, "picexe")
        failures += machine_matrix.check_row(
            build, "dosbox-x", c.matrix_row, got.series, out_dir,
            lambda *run: machine_matrix.model_run(picexe, *run),
            dosbox_cases.compare, c.compare_options)
        return dosbox_cases.report(c, failures)
    dosbox_cases.check_expected(c, got, failures)
    if c.expect_log is not None:
        with open(os.path.join(out_dir, "dosbox-x.log"), errors="replace") as f:
            if c.expect_log not in f.read():
                failures.append("the emulator's log lacks %r" % c.expect_log)
    dosbox_cases.check_model(build, c, got, out_dir, failures)
    return dosbox_cases.report(c, failures)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--build")
    parser.add_argument("--modules", help="the node_modules folder holding the emulators package")
    parser.add_argument("--case", action="append", default=[])
    options = parser.parse_args()
    if options.list:
        print("\n".join(c.name for c in CASES))
        return 0
    if not options.build or not options.modules or not options.case:
        parser.error("--build, --modules and --case are needed")
    build, modules = os.path.abspath(options.build), os.path.abspath(options.modules)
    return dosbox_cases.run_named(parser, CASES, options.case, lambda c: run_case(build, modules, c))


if __name__ == "__main__":
    sys.exit(main())
