"""Every machine of both emulators against every kind of picture, no switch.

One row a machine. Its outcomes give, for each picture kind in PICTURES'
order, what the viewer does there:
  S  shows the picture as the model shows it and ends with the key (Enter, 13)
  2  writes "Inappropriate video card." and exits with code 2, text mode back
  1  finds no graphics card: its message and the usage, exit code 1
The model's card (picexe show --card and its knobs) stands for the machine
in each emulator; None where that emulator does not offer the machine. Each
row runs as one emulator session with the six pictures one after the other.
"""

import json
import os
import subprocess

PICTURES = (
    ("cga 1-bit", "P1CGA.EXE"),
    ("hercules 1-bit", "P1HER.EXE"),
    ("ega 16", "P4EGA.EXE"),
    ("vga16", "P4VGA.EXE"),
    ("vga 320x200x256", "P8MID.EXE"),
    ("svga 640x480x256", "P8BIG.EXE"),
)

EXIT_CODES = {"S": 13, "2": 2, "1": 1}
RAM = "--unmapped-a000-ram"  # RAM at A000: every DOSBox 0.74 machine, DOSBox-X's CGA and Hercules
ATI_REFUSES = ["ati", "--chipset-mode-refused"]  # DOSBox-X's ATI BIOS refuses mode 62h


class Row:
    def __init__(self, machine, outcomes, dosbox, dosbox_x):
        assert len(outcomes) == len(PICTURES) and set(outcomes) <= set(EXIT_CODES), machine
        self.machine, self.outcomes = machine, outcomes
        self.cards = {"dosbox": dosbox, "dosbox-x": dosbox_x}


MATRIX = [
    #   machine                    outcomes  DOSBox 0.74 card                DOSBox-X card
    Row("cga",                    "SS2222", ["cga", RAM],                   ["cga", RAM]),
    Row("tandy",                  "SS2222", ["tandy"],                      ["tandy"]),
    Row("pcjr",                   "SS2222", ["tandy"],                      ["cga"]),
    Row("hercules",               "SS2222", ["hercules", RAM],              ["hercules", RAM]),
    Row("mda",                    "111111", None,                           ["none"]),
    Row("mcga",                   "SS22SS", None,                           ["mcga"]),
    Row("ega",                    "SSSS22", ["ega", RAM],                   ["ega"]),
    Row("ega200",                 "222222", None,                           ["ega200"]),
    Row("vgaonly",                "SSSSSS", ["vga", RAM],                   ["vga"]),
    Row("svga_s3",                "SSSSSS", ["vesa", RAM],                  ["vesa"]),
    Row("vesa_nolfb",             "SSSSSS", ["vesa", RAM],                  ["vesa"]),
    Row("vesa_oldvbe",            "SSSSSS", ["vesa", RAM],                  ["vesa"]),
    Row("svga_et3000",            "SSSSSS", ["tseng", "--tseng-crtc33-bits", "0", RAM],
                                                                            ["tseng", "--tseng-crtc33-bits", "0"]),
    Row("svga_et4000",            "SSSSSS", ["tseng", RAM],                 ["tseng"]),
    Row("svga_paradise",          "SSSSSS", ["paradise", RAM],              ["paradise"]),
    Row("svga_ati_egavgawonder",  "SSSSS2", None,                           ATI_REFUSES),
    Row("svga_ati_vgawonder",     "SSSSS2", None,                           ATI_REFUSES),
    Row("svga_ati_vgawonderplus", "SSSSS2", None,                           ATI_REFUSES),
    Row("svga_ati_vgawonderxl",   "SSSSS2", None,                           ATI_REFUSES),
    Row("svga_ati_vgawonderxl24", "SSSSS2", None,                           ATI_REFUSES),
    Row("svga_ati_mach8",         "SSSSS2", None,                           ATI_REFUSES),
    Row("svga_ati_mach32",        "SSSSS2", None,                           ATI_REFUSES),
    Row("svga_ati_mach64",        "SSSSS2", None,                           ATI_REFUSES),
]

TEXT_MODES = {3, 7}
TEXTS = {"2": b"Inappropriate video card.\r\n", "1": b"No graphics card available\r\n"}


def rows_of(emulator):
    return [row for row in MATRIX if row.cards[emulator] is not None]


def files(build):
    """The DOS files of a row's session: name -> host path."""
    dos = os.path.join(build, "dos")
    named = {"KEYWAIT.COM": os.path.join(dos, "KEYWAIT.COM")}
    for _, picture in PICTURES:
        named[picture] = os.path.join(dos, "pictures", picture)
    return named


def check_row(build, emulator, row, runs, out_dir, model_run, compare, compare_options=()):
    """The failures of one row: each run (a dosbox_run.SeriesRun) against
    the row's outcome and the model's run of the same picture on the row's
    card."""
    failures = []
    if len(runs) != len(PICTURES):
        return ["%d of %d pictures ran" % (len(runs), len(PICTURES))]
    for (kind, picture), outcome, ran in zip(PICTURES, row.outcomes, runs):
        where = "%s (%s)" % (kind, picture)
        try:
            code, text, screen = model_run(row.cards[emulator], os.path.join(build, "dos", "pictures", picture),
                                           os.path.join(out_dir, "model-" + picture.lower() + ".png"),
                                           outcome == "S")
        except (RuntimeError, subprocess.TimeoutExpired) as error:
            failures.append("%s: model: %s" % (where, error))
            continue
        want_code = EXIT_CODES[outcome]
        if ran.exit_code != want_code or code != want_code:
            failures.append("%s: exit code %s, model %s, expected %d" % (where, ran.exit_code, code, want_code))
        if ran.text != text:
            failures.append("%s: text %r, model %r" % (where, ran.text[:200], text[:200]))
        if ran.mode not in TEXT_MODES:
            failures.append("%s: left BIOS mode %s, not text mode" % (where, ran.mode))
        if outcome != "S":
            if ran.screen:
                failures.append("%s: waited for a key before exit code %s" % (where, outcome))
            if not ran.text.startswith(TEXTS[outcome]):
                failures.append("%s: no %r" % (where, TEXTS[outcome]))
            continue
        if not ran.screen or not screen:
            failures.append("%s: %s showed nothing" % (where, "the model" if ran.screen else "the emulator"))
            continue
        same, why = compare(build, ran.screen, screen, compare_options)
        if not same:
            failures.append("%s: screen: %s" % (where, why))
    return failures


def model_run(picexe, card, picture, screen, want_screen):
    """picexe show of the picture on the card (its name and knobs), Enter at
    the key wait: exit code, text and, when wanted and the picture was
    shown, the screen's PNG (else None)."""
    summary = screen + ".json"
    for old in (screen, summary):
        if os.path.exists(old):
            os.remove(old)
    command = [picexe, "show", picture, "--card", card[0], *card[1:], "--keys", "enter", "--json", summary]
    run = subprocess.run(command, capture_output=True, timeout=120)
    if not os.path.exists(summary):
        raise RuntimeError("picexe show failed: " + run.stderr.decode(errors="replace"))
    with open(summary) as f:
        result = json.load(f)
    if want_screen and result.get("displayed"):
        run = subprocess.run(command + ["--screen", screen], capture_output=True, timeout=120)
        if not os.path.exists(screen):
            raise RuntimeError("picexe show wrote no screen: " + run.stderr.decode(errors="replace"))
    return result["exitCode"], result["text"].encode("latin-1"), screen if os.path.exists(screen) else None
