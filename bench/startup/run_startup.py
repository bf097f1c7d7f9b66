#!/usr/bin/env python3
"""Start-up cost of each picexe command: the shared libraries it loads, its
peak resident memory and the CPU time it takes, the median of several runs.

    bench/startup/run_startup.py [PICEXE] [--runs N]

PICEXE defaults to build/picexe. Needs GNU time (/usr/bin/time). The commands run on a small picture made
here by `picexe sample` and `picexe make`, in a scratch folder removed at
the end. `show` and `run` read their picture as `info` does; `run` needs
DOSBox and is left out. A command that reads no picture should not pay for
the image library: its libraries stay near ten, not a hundred.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def measure(argv, runs):
    """Median CPU seconds and peak kB over `runs` runs, and the libraries."""
    cpu = []
    for _ in range(runs):
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_RDWR, 0) for fd in (0, 1, 2)])
        _, status, usage = os.wait4(pid, 0)
        # Every command measured exits 0 when it has done its work (show too,
        # whatever key ended the picture).
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            sys.exit("run_startup: %s failed (%d)" % (" ".join(argv), code))
        cpu.append(usage.ru_utime + usage.ru_stime)
    # The peak through GNU time, a small program: a child of this script
    # would count the script's own memory in its peak.
    report = os.path.join(tempfile.gettempdir(), "picexe-startup-%d.txt" % os.getpid())
    with open(os.devnull, "r+b") as null:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + argv, stdin=null, stdout=null, stderr=null)
    with open(report) as lines:
        peak = int(lines.read().split()[-1])
    os.unlink(report)
    # The dynamic loader names every library it initialises.
    env = dict(os.environ, LD_DEBUG="libs")
    trace = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                           errors="replace").stderr
    libraries = sum(1 for line in trace.splitlines() if "calling init:" in line)
    return statistics.median(cpu), peak, libraries


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("picexe", nargs="?", default="build/picexe")
    parser.add_argument("--runs", type=int, default=15)
    options = parser.parse_args()
    picexe = os.path.abspath(options.picexe)
    folder = tempfile.mkdtemp(prefix="picexe-startup-")
    try:
        png = os.path.join(folder, "in.png")
        exe = os.path.join(folder, "IN.EXE")
        subprocess.run([picexe, "sample", "-o", png, "--width", "640", "--height", "480"], check=True)
        subprocess.run([picexe, "make", png, "-o", exe, "--target", "vga"], check=True, stdout=subprocess.DEVNULL)
        commands = [
            ("--version", [picexe, "--version"]),
            ("info", [picexe, "info", exe]),
            ("extract", [picexe, "extract", exe, "-o", os.path.join(folder, "out.png")]),
            ("restub", [picexe, "restub", exe, "-o", os.path.join(folder, "RE.EXE")]),
            ("show", [picexe, "show", exe]),
            ("make (reads a picture)", [picexe, "make", png, "-o", os.path.join(folder, "M.EXE"), "--target", "vga"]),
        ]
        print("%-24s %10s %10s %9s" % ("command", "libraries", "peak MB", "CPU ms"))
        for name, argv in commands:
            cpu, peak, libraries = measure(argv, options.runs)
            print("%-24s %10d %10.1f %9.1f" % (name, libraries, peak / 1024.0, cpu * 1000.0))
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
