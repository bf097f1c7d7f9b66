#!/usr/bin/env python3
"""End-to-end cases of the DOS program in DOSBox, each checked against the
model PC (picexe show) pixel for pixel, exit code and text.

  cases.py --list                      the case names, one a line
  cases.py --build DIR --case NAME     runs one case; exit 0 when it passes

DIR is the CMake build folder: DIR/picexe, DIR/dosbox_pictures, DIR/dos/
(PICSTUB.EXE, PICOLD.EXE, PLATTEST.EXE, KEYWAIT.COM, pictures/). Each case
leaves its screens, the model's and DOSBox's, in DIR/dosbox-results/NAME/.
"""

import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_run  # noqa: E402
import machine_matrix  # noqa: E402


class Case:
    """machine: the DOSBox machine; card: the model card that stands for it.
    keys: the key waits' answers; screen: compare the screen at the first
    wait; final: compare the screen left after the exit (/DIS)."""

    def __init__(self, name, machine, card, picture, args="", keys=("enter",), screen=True, final=False,
                 typed_ahead="", also_like=None, expect_code=None, expect_text=None, program=None,
                 model_args=None, skip=None, model_knobs=None):
        self.name, self.machine, self.card, self.picture = name, machine, card, picture
        self.args, self.keys, self.screen, self.final = args, list(keys), screen, final
        self.typed_ahead = typed_ahead
        self.also_like = also_like      # args whose model screen must also match (the /FAD case)
        self.expect_code = expect_code  # checked besides the model's answer
        self.expect_text = expect_text  # a fragment the text must hold
        self.program = program          # a DOS program of its own instead of a picture
        self.model_args = args if model_args is None else model_args  # the model's command tail
        self.skip = skip                # why DOSBox cannot show this case
        # The model's card knobs for this machine (picexe show options).
        self.model_knobs = list(MODEL_KNOBS if model_knobs is None else model_knobs)


# DOSBox 0.74 answers with RAM wherever no card maps memory, A0000-AFFFF in
# an EGA or VGA text mode among it; the model's cards leave it empty unless
# told otherwise.
MODEL_KNOBS = ["--unmapped-a000-ram"]


CASES = [
    # Detection without switches, each with a picture that adapter takes. The
    # 640x480 256-colour picture needs the super VGA probe.
    Case("detect_tseng", "svga_et4000", "tseng", "P8BIG.EXE"),
    Case("detect_paradise", "svga_paradise", "paradise", "P8BIG.EXE"),
    Case("detect_s3_vesa", "svga_s3", "vesa", "P8BIG.EXE"),
    Case("detect_nolfb_vesa", "vesa_nolfb", "vesa", "P8BIG.EXE"),
    Case("detect_oldvbe_vesa", "vesa_oldvbe", "vesa", "P8BIG.EXE"),
    # In text mode the EGA maps only B800 and the viewer finds it by its
    # BIOS; DOSBox's ega machine answers at A000 with plain RAM, as the model
    # does with MODEL_KNOBS.
    Case("detect_ega", "ega", "ega", "P4EGA.EXE"),
    # DOSBox's cga and hercules machines have RAM at A000, which makes no
    # EGA without an EGA BIOS.
    Case("detect_cga", "cga", "cga", "P1CGA.EXE"),
    Case("detect_hercules", "hercules", "hercules", "P1HER.EXE"),
    # /VGA on a super VGA machine: the plain VGA modes 12h and 13h.
    Case("vga_switch_16", "svga_et4000", "tseng", "P4VGA.EXE", " /VGA"),
    Case("vga_switch_256", "svga_et4000", "tseng", "P8MID.EXE", " /VGA"),
    Case("vga_three_planes", "svga_et4000", "tseng", "P3VGA.EXE", " /VGA"),
    # Each adapter switch on its machine.
    Case("switch_ega", "ega", "ega", "P4EGA.EXE", " /EGA"),
    Case("switch_cga", "cga", "cga", "P1CGA.EXE", " /CGA"),
    Case("switch_hercules", "hercules", "hercules", "P1HER.EXE", " /HER"),
    Case("switch_tseng", "svga_et4000", "tseng", "P8BIG.EXE", " /TNG"),
    Case("switch_paradise", "svga_paradise", "paradise", "P8BIG.EXE", " /PAR"),
    Case("switch_vesa", "svga_s3", "vesa", "P8BIG.EXE", " /VSA"),
    # Sizes and codings: larger than the screen (cut), smaller (top left
    # corner, no probe), stored data over 64 KB (run-length over 64 KB is
    # P8BIG above).
    Case("larger_than_screen_256", "svga_et4000", "tseng", "P8HUGE.EXE", " /TNG"),
    Case("larger_than_screen_16", "svga_et4000", "tseng", "P4BIG.EXE", " /VGA"),
    Case("smaller_than_screen", "svga_et4000", "tseng", "P8SMALL.EXE"),
    Case("stored_over_64k", "svga_et4000", "tseng", "P8STOR.EXE"),
    # Hand-written code longer than the screen line in a VBE window (the
    # other decoder paths are DECODER_PATHS below).
    Case("code_edges_vesa", "svga_s3", "vesa", "P8EDGE.EXE"),
    # Exit codes and texts.
    Case("usage_text", "svga_et4000", "tseng", "P8BIG.EXE", " ?", keys=(), screen=False, expect_code=0,
         expect_text=b"       Command line display overrides:\r\n"),
    Case("version_text", "svga_et4000", "tseng", "P8BIG.EXE", " /VER", keys=(), screen=False, expect_code=0,
         expect_text=b"number of the software in this picture is 1.5.\r\n"),
    Case("key_escape", "svga_et4000", "tseng", "P8SMALL.EXE", keys=("esc",), screen=False, expect_code=27),
    Case("key_enter", "svga_et4000", "tseng", "P8SMALL.EXE", keys=("enter",), screen=False, expect_code=13),
    Case("wait_one_second", "svga_et4000", "tseng", "P8SMALL.EXE", " /W01", keys=(), screen=False,
         expect_code=0),
    Case("wait_key_typed_ahead", "svga_et4000", "tseng", "P8SMALL.EXE", " /W01 /KEY", keys=(), screen=False,
         typed_ahead="x", expect_code=ord("x")),
    Case("inappropriate_ega", "svga_et4000", "tseng", "P8BIG.EXE", " /EGA", keys=(), screen=False,
         expect_code=2, expect_text=b"Inappropriate video card."),
    # Fade in: the screen after it is the screen without it. /DIS: the
    # graphics stay after the exit.
    Case("fade_in", "svga_et4000", "tseng", "P8BIG.EXE", " /FAD", also_like=""),
    Case("fade_in_vga", "svga_et4000", "tseng", "P8MID.EXE", " /VGA /FAD", also_like=" /VGA"),
    Case("keep_graphics", "svga_et4000", "tseng", "P8SMALL.EXE", " /DIS", screen=False, final=True),
    # The entry's old-processor branch, forced, and the platform layer alone.
    Case("old_processor", "svga_et4000", None, None, keys=(), screen=False, program="PICOLD.EXE",
         expect_code=3, expect_text=b"This program needs an 80386 or better.\r\n"),
    Case("platform_text", "svga_et4000", None, None, keys=(), screen=False, program="PLATTEST.EXE",
         expect_code=42, expect_text=b"picstub platform check\r\n"),
    Case("platform_memory", "svga_et4000", None, None, " M", keys=(), screen=False, program="PLATTEST.EXE",
         expect_code=0),
    Case("platform_timer", "svga_et4000", None, None, " T", keys=(), screen=False, program="PLATTEST.EXE",
         expect_code=0),
]


# The line decoder's paths, run in DOSBox-X too (name, machine, card,
# picture, switches):
# - hand-written code: runs of 0, runs that reach past their line's end
#   (P8FLAT.EXE);
# - hand-written code longer than the screen line: runs across the screen's
#   edge and the bank's end, literals and runs ending at it, runs of 0, a
#   last line whose runs of 0 read round the end of their 64 KB (P8EDGE.EXE,
#   P8WRAP.EXE);
# - the line loop that takes four codes at a time (P8FOUR.EXE): groups of
#   four broken by a run code at each place, tails of 0 to 3 bytes, runs
#   written in words from odd and even offsets, runs clipped at the line's
#   end, runs of 0 and lines that start past offset 0xF000, in a Tseng bank
#   and a VBE window; a run of 0 before literals that read round the end of
#   64 KB (P8ZERO.EXE).
DECODER_PATHS = [
    ("runs_past_line_end", "svga_et4000", "tseng", "P8FLAT.EXE", ""),
    ("code_edges_tseng", "svga_et4000", "tseng", "P8EDGE.EXE", ""),
    ("code_edges_13h", "svga_et4000", "tseng", "P8EDGE.EXE", " /VGA"),
    ("zero_runs_round_64k", "svga_et4000", "tseng", "P8WRAP.EXE", ""),
    ("four_at_a_time_tseng", "svga_et4000", "tseng", "P8FOUR.EXE", ""),
    ("four_at_a_time_vesa", "svga_s3", "vesa", "P8FOUR.EXE", ""),
    ("zero_runs_then_wrap", "svga_et4000", "tseng", "P8ZERO.EXE", ""),
]
CASES += [Case(*path) for path in DECODER_PATHS]

# Every machine against every kind of picture (machine_matrix.py), one
# session a machine. DOSBox 0.74 captures vgaonly through 16-bit colour.
for _row in machine_matrix.rows_of("dosbox"):
    _c = Case("matrix_" + _row.machine, _row.machine, None, None, screen=False)
    _c.matrix_row = _row
    _c.compare_options = ["--rgb565"] if _row.machine == "vgaonly" else []
    CASES.append(_c)


PICEXE = None  # --picexe: the model's runner when it is not DIR/picexe


def model_run(build, case, picture, args, out_dir, tag):
    """The model's exit code, text and screens for the case."""
    screen = os.path.join(out_dir, "model-%s.png" % tag)
    final = os.path.join(out_dir, "model-%s-final.png" % tag)
    summary = os.path.join(out_dir, "model-%s.json" % tag)
    keys = list(case.typed_ahead) + case.keys
    command = [PICEXE or os.path.join(build, "picexe"), "show", picture, "--card", case.card, "--args", args,
               "--json", summary] + case.model_knobs
    if keys:
        command += ["--keys", ",".join(keys)]
    if case.screen:
        command += ["--screen", screen]
    if case.final:
        command += ["--final", final]
    run = subprocess.run(command, capture_output=True, timeout=120)
    if not os.path.exists(summary):
        raise RuntimeError("picexe show failed: " + run.stderr.decode(errors="replace"))
    with open(summary) as f:
        result = json.load(f)
    return result["exitCode"], result["text"].encode("latin-1"), screen, final


def compare(build, dosbox_png, model_png, options=()):
    run = subprocess.run([os.path.join(build, "dosbox_pictures"), "compare", dosbox_png, model_png, *options],
                         capture_output=True, timeout=60)
    return run.returncode == 0, run.stdout.decode(errors="replace").strip()


SKIPPED = 77  # the exit code CTest is told means "skipped"


def case_files(build, case):
    """The DOS files a case needs (name -> path) and the command it runs."""
    dos = os.path.join(build, "dos")
    files = {"KEYWAIT.COM": os.path.join(dos, "KEYWAIT.COM")}
    if case.program:
        files[case.program] = os.path.join(dos, case.program)
        return files, case.program + case.args
    files[case.picture] = os.path.join(dos, "pictures", case.picture)
    return files, case.picture + case.args


def check_expected(case, got, failures):
    """The exit code and the text fragment the case itself asks for."""
    if case.expect_code is not None and got.exit_code != case.expect_code:
        failures.append("exit code %s, expected %d" % (got.exit_code, case.expect_code))
    if case.expect_text is not None and case.expect_text not in got.text:
        failures.append("text %r lacks %r" % (got.text[:200], case.expect_text))


def check_model(build, case, got, out_dir, failures):
    """The run against the model's, for a case that names the model's card."""
    if not case.card:
        return
    picture = os.path.join(build, "dos", "pictures", case.picture)
    try:
        check_against_model(build, case, picture, got, out_dir, failures)
    except (RuntimeError, subprocess.TimeoutExpired) as error:
        failures.append("model: %s" % error)


def report(case, failures):
    """Prints the case's failures, or that it passed; true when it passed."""
    for failure in failures:
        print("%s: %s" % (case.name, failure))
    if not failures:
        print("%s: passed" % case.name)
    return not failures


def run_named(parser, cases, names, run):
    """Runs the named cases with run(case). The exit status: 1 when one
    failed, else SKIPPED when one was skipped, else 0."""
    by_name = {case.name: case for case in cases}
    passed, skipped = True, False
    for name in names:
        if name not in by_name:
            parser.error("no case " + name)
        case = by_name[name]
        if case.skip:
            print("%s: skipped: %s" % (name, case.skip))
            skipped = True
            continue
        passed = run(case) and passed
    return 1 if not passed else SKIPPED if skipped else 0


def run_matrix_row(build, case, out_dir):
    runs, problem, log = dosbox_run.run_series(case.machine, machine_matrix.files(build),
                                               [picture for _, picture in machine_matrix.PICTURES], results=out_dir)
    failures = ["DOSBox: " + problem] if problem else []
    if "not a valid value" in log:
        failures.append("DOSBox did not know machine=" + case.machine)
    if not failures:
        picexe = PICEXE or os.path.join(build, "picexe")
        failures += machine_matrix.check_row(build, "dosbox", case.matrix_row, runs, out_dir,
                                             lambda *run: machine_matrix.model_run(picexe, *run), compare,
                                             case.compare_options)
    return report(case, failures)


def run_case(build, case):
    out_dir = os.path.join(build, "dosbox-results", case.name)
    os.makedirs(out_dir, exist_ok=True)
    if getattr(case, "matrix_row", None):
        return run_matrix_row(build, case, out_dir)
    failures = []
    programs, command = case_files(build, case)
    got = dosbox_run.run(case.machine, programs, command, keys=case.keys,
                         screens_at={0} if case.screen else set(), final_screen=case.final,
                         typed_ahead=case.typed_ahead, results=out_dir)
    if got.problem:
        failures.append("DOSBox: " + got.problem)
    if "not a valid value" in got.log:
        failures.append("DOSBox did not know machine=" + case.machine)
    check_expected(case, got, failures)
    check_model(build, case, got, out_dir, failures)
    return report(case, failures)


def check_against_model(build, case, picture, got, out_dir, failures):
    """Exit code, text and screens of the DOSBox run against the model's."""
    code, text, screen, final = model_run(build, case, picture, case.model_args, out_dir, "run")
    options = getattr(case, "compare_options", ())
    if got.exit_code != code:
        failures.append("exit code: DOSBox %s, model %d" % (got.exit_code, code))
    if got.text != text:
        failures.append("text: DOSBox %r, model %r" % (got.text[:300], text[:300]))
    if case.screen and 0 in got.screens:
        same, why = compare(build, got.screens[0], screen, options)
        if not same:
            failures.append("screen at the key wait: " + why)
    if case.final and got.final_screen:
        same, why = compare(build, got.final_screen, final, options)
        if not same:
            failures.append("screen after the exit: " + why)
    if case.also_like is not None and 0 in got.screens:
        _, _, plain, _ = model_run(build, case, picture, case.also_like, out_dir, "plain")
        same, why = compare(build, got.screens[0], plain, options)
        if not same:
            failures.append("screen differs from the one without %r: %s" % (case.args, why))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--build")
    parser.add_argument("--case", action="append", default=[])
    parser.add_argument("--picexe", help="the model's picexe, when not in the build folder")
    options = parser.parse_args()
    global PICEXE
    PICEXE = options.picexe
    if options.list:
        print("\n".join(case.name for case in CASES))
        return 0
    if not options.build or not options.case:
        parser.error("--build and --case are needed")
    build = os.path.abspath(options.build)
    return run_named(parser, CASES, options.case, lambda case: run_case(build, case))


if __name__ == "__main__":
    sys.exit(main())
