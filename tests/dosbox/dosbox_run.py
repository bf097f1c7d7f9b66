"""One headless DOSBox 0.74 session running one DOS program.

Each session has its own folders (C: holds the programs, D: the outputs), its
own HOME (DOSBox writes ~/.dosbox) and, when screenshots are wanted, its own
Xvfb server, so that sessions run side by side. Every wait has a deadline,
and only the processes started here are ever killed, by their own handles.

Keys come from the KEYWAIT.COM TSR (keywait.asm): each blocking BIOS key read
that finds the buffer empty creates D:\\WAITn.FLG and then waits for key n in
D:\\KEYS.BIN, which the session appends after taking the screenshot it wants
at that point. The exit code comes from an errorlevel batch, the text from
standard output redirected to D:\\OUT.TXT.
"""

import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

# Character and scan code of the keys the cases press.
KEYS = {
    "esc": (27, 0x01),
    "enter": (13, 0x1C),
    "space": (32, 0x39),
}

PNG_END = b"IEND\xaeB`\x82"


def key_bytes(name):
    if name in KEYS:
        char, scan = KEYS[name]
    elif len(name) == 1:
        char, scan = ord(name), 0
    else:
        raise ValueError("unknown key " + name)
    return bytes([char, scan])


class Result:
    def __init__(self):
        self.exit_code = None   # the errorlevel, None when the batch never wrote one
        self.text = b""         # what the program wrote to standard output
        self.screens = {}       # wait number -> PNG path
        self.final_screen = None
        self.files = {}         # D: file name -> bytes, after the session
        self.log = ""
        self.problem = None     # why the session did not finish, if it did not


def _deadline_left(deadline):
    return max(0.0, deadline - time.monotonic())


def _stop(process, grace=3.0):
    """Ends a process started here: TERM, then KILL after a grace period."""
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=grace)


def _start_xvfb(home, deadline):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(home, "xvfb.log"), "wb"),
        start_new_session=True)
    os.close(write_end)
    display = b""
    try:
        while not display.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], _deadline_left(deadline))
            if not ready:
                raise RuntimeError("Xvfb gave no display number in time")
            chunk = os.read(read_end, 64)
            if not chunk:
                raise RuntimeError("Xvfb ended before giving a display number")
            display += chunk
    except Exception:
        _stop(xvfb)
        raise
    finally:
        os.close(read_end)
    return xvfb, ":" + display.decode().strip()


def _config(machine, c_dir, d_dir, captures, cycles):
    return f"""[sdl]
fullscreen=false
output=surface
autolock=false
waitonerror=false
usescancodes=true
[dosbox]
machine={machine}
captures={captures}
memsize=16
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=dynamic
cycles=fixed {cycles}
[mixer]
nosound=true
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
[midi]
mpu401=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
keyboardlayout=none
[autoexec]
mount c {c_dir}
mount d {d_dir}
c:
call C:\\RUN.BAT
exit
"""


def _batch(command, typed_ahead, final_screen, before):
    """The batch: TSR, the program, its errorlevel into D:\\RC.TXT."""
    lines = ["@echo off"]
    lines.append("C:\\KEYWAIT.COM" + "".join(" T%02X" % ord(c) for c in typed_ahead))
    lines += ["C:\\" + line for line in before]
    lines.append("C:\\" + command + " >D:\\OUT.TXT")
    # IF ERRORLEVEL n means "at least n": test from the top down.
    lines += ["IF ERRORLEVEL %d GOTO L%d" % (n, n) for n in range(255, -1, -1)]
    for n in range(255, -1, -1):
        lines += [":L%d" % n, "echo %d >D:\\RC.TXT" % n, "GOTO DONE"]
    lines.append(":DONE")
    if final_screen:
        lines.append("C:\\KEYWAIT.COM W")
    return "\r\n".join(lines) + "\r\n"


# The series' helpers: VMODE.COM exits with the BIOS video mode; CODE.BAT
# writes the errorlevel into the file its argument names.
VMODE_COM = bytes([0xB4, 0x0F, 0xCD, 0x10, 0xB4, 0x4C, 0xCD, 0x21])


def _series_batches(commands):
    lines = ["@echo off", "C:\\KEYWAIT.COM"]
    for i, command in enumerate(commands):
        lines += ["C:\\%s >D:\\OUT%d.TXT" % (command, i), "CALL C:\\CODE.BAT D:\\RC%d.TXT" % i,
                  "C:\\VMODE.COM", "CALL C:\\CODE.BAT D:\\MODE%d.TXT" % i]
    code = ["@echo off"] + ["IF ERRORLEVEL %d GOTO L%d" % (n, n) for n in range(255, -1, -1)]
    for n in range(255, -1, -1):
        code += [":L%d" % n, "echo %d >%%1" % n, "GOTO END"]
    code.append(":END")
    return "\r\n".join(lines) + "\r\n", "\r\n".join(code) + "\r\n"


class _Window:
    """The DOSBox window on the session's X server, for the capture key."""

    def __init__(self, env, pid, deadline):
        self.env = env
        self.id = None
        while self.id is None:
            out = subprocess.run(["xdotool", "search", "--pid", str(pid)], env=env, capture_output=True,
                                 timeout=_deadline_left(deadline) + 1).stdout.split()
            if out:
                self.id = out[-1].decode()
            elif time.monotonic() > deadline:
                raise RuntimeError("no DOSBox window appeared")
            else:
                time.sleep(0.05)

    def capture(self, captures, deadline):
        """Sends the capture key until a whole PNG arrives (a key lost on a
        busy host, or a capture of a frame not yet drawn, gets another)."""
        seen = set(os.listdir(captures))
        while time.monotonic() < deadline:
            subprocess.run(["xdotool", "windowfocus", self.id], env=self.env, capture_output=True, timeout=10)
            subprocess.run(["xdotool", "key", "--delay", "30", "ctrl+F5"], env=self.env, capture_output=True,
                           timeout=10)
            retry = time.monotonic() + 4.0
            while time.monotonic() < min(retry, deadline):
                for name in sorted(set(os.listdir(captures)) - seen):
                    path = os.path.join(captures, name)
                    with open(path, "rb") as f:
                        if f.read().endswith(PNG_END):
                            return path
                time.sleep(0.05)
            seen = set(os.listdir(captures))
        raise RuntimeError("no screenshot arrived")

    def settled_capture(self, captures, deadline):
        """Captures until two screenshots in a row are the same: on a busy
        host DOSBox can hand over a frame that it has not wholly redrawn
        since the program's last writes."""
        shot = self.capture(captures, deadline)
        with open(shot, "rb") as f:
            last = f.read()
        for _ in range(5):
            again = self.capture(captures, deadline)
            with open(again, "rb") as f:
                now = f.read()
            if now == last:
                return again
            shot, last = again, now
        return shot


def run(machine, programs, command, keys=(), screens_at=(), final_screen=False, typed_ahead="",
        results=None, timeout=60.0, cycles=300000, before=()):
    """Runs `command` (e.g. "PIC.EXE /VGA") on a DOSBox `machine`.

    programs: DOS name -> host path, copied to C: (KEYWAIT.COM among them).
    keys: key names answering the program's key waits in order.
    screens_at: the numbers of the waits at which to take a screenshot first.
    final_screen: a screenshot of what the program left on the screen.
    typed_ahead: characters put into the BIOS buffer before the program runs.
    results: a folder to copy the screenshots and the log into.
    before: command lines run first, without their output or exit code.
    Result.files holds the bytes of every file the session left on D:.
    """
    result = Result()
    deadline = time.monotonic() + timeout
    work = tempfile.mkdtemp(prefix="picstub-dosbox-")
    xvfb = dosbox = None
    try:
        c_dir, d_dir, home, captures = (os.path.join(work, n) for n in ("c", "d", "home", "captures"))
        for folder in (c_dir, d_dir, home, captures):
            os.mkdir(folder)
        for name, path in programs.items():
            shutil.copy(path, os.path.join(c_dir, name))
        with open(os.path.join(c_dir, "RUN.BAT"), "w", newline="") as f:
            f.write(_batch(command, typed_ahead, final_screen, before))
        keys_path = os.path.join(d_dir, "KEYS.BIN")
        open(keys_path, "wb").close()
        conf = os.path.join(work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(_config(machine, c_dir, d_dir, captures, cycles))

        env = dict(os.environ, HOME=home, SDL_AUDIODRIVER="dummy")
        want_x = bool(screens_at) or final_screen
        if want_x:
            xvfb, display = _start_xvfb(home, deadline)
            env["DISPLAY"] = display
        else:
            env["SDL_VIDEODRIVER"] = "dummy"
        log = open(os.path.join(work, "dosbox.log"), "wb")
        dosbox = subprocess.Popen(["dosbox", "-conf", conf], env=env, cwd=work, stdout=log,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        window = _Window(env, dosbox.pid, deadline) if want_x else None

        answers = list(keys) + (["enter"] if final_screen else [])
        for number, key in enumerate(answers):
            flag = os.path.join(d_dir, "WAIT%d.FLG" % number)
            while not os.path.exists(flag):
                if dosbox.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("the program never waited for key %d" % number)
                time.sleep(0.02)
            if number in screens_at or (final_screen and number == len(keys)):
                shot = window.settled_capture(captures, deadline)
                if number == len(keys) and final_screen:
                    result.final_screen = shot
                else:
                    result.screens[number] = shot
            with open(keys_path, "ab") as f:
                f.write(key_bytes(key))
        try:
            dosbox.wait(timeout=_deadline_left(deadline))
        except subprocess.TimeoutExpired:
            raise RuntimeError("DOSBox did not end in time")
        rc_path = os.path.join(d_dir, "RC.TXT")
        if os.path.exists(rc_path):
            with open(rc_path) as f:
                result.exit_code = int(f.read().split()[0])
        out_path = os.path.join(d_dir, "OUT.TXT")
        if os.path.exists(out_path):
            with open(out_path, "rb") as f:
                result.text = f.read()
        for name in os.listdir(d_dir):
            with open(os.path.join(d_dir, name), "rb") as f:
                result.files[name] = f.read()
        extra = os.path.join(d_dir, "WAIT%d.FLG" % len(answers))
        if os.path.exists(extra):
            result.problem = "the program waited for more keys than the case gives"
    except (RuntimeError, subprocess.TimeoutExpired) as error:
        result.problem = str(error)
    finally:
        _stop(dosbox)
        _stop(xvfb)
        log_path = os.path.join(work, "dosbox.log")
        if os.path.exists(log_path):
            with open(log_path, errors="replace") as f:
                result.log = f.read()
        if results:
            os.makedirs(results, exist_ok=True)
            with open(os.path.join(results, "dosbox.log"), "w") as f:
                f.write(result.log)
            for number, shot in list(result.screens.items()):
                kept = os.path.join(results, "dosbox-wait%d.png" % number)
                shutil.copy(shot, kept)
                result.screens[number] = kept
            if result.final_screen:
                kept = os.path.join(results, "dosbox-final.png")
                shutil.copy(result.final_screen, kept)
                result.final_screen = kept
        shutil.rmtree(work, ignore_errors=True)
    return result


class SeriesRun:
    """One command of a series: exit code, text, the screenshot at its key
    wait (None when it did not wait) and the BIOS mode it left behind."""

    def __init__(self):
        self.exit_code = self.screen = self.mode = None
        self.text = b""


def run_series(machine, programs, commands, results=None, timeout=120.0, cycles=300000):
    """Runs the commands one after the other in one DOSBox session on
    `machine`; each key wait is answered with Enter after a screenshot.
    Returns (list of SeriesRun, problem or None, the DOSBox log)."""
    runs, problem, log_text = [], None, ""
    deadline = time.monotonic() + timeout
    work = tempfile.mkdtemp(prefix="picstub-dosbox-")
    xvfb = dosbox = None
    try:
        c_dir, d_dir, home, captures = (os.path.join(work, n) for n in ("c", "d", "home", "captures"))
        for folder in (c_dir, d_dir, home, captures):
            os.mkdir(folder)
        for name, path in programs.items():
            shutil.copy(path, os.path.join(c_dir, name))
        run_bat, code_bat = _series_batches(commands)
        for name, text in (("RUN.BAT", run_bat), ("CODE.BAT", code_bat)):
            with open(os.path.join(c_dir, name), "w", newline="") as f:
                f.write(text)
        with open(os.path.join(c_dir, "VMODE.COM"), "wb") as f:
            f.write(VMODE_COM)
        keys_path = os.path.join(d_dir, "KEYS.BIN")
        open(keys_path, "wb").close()
        conf = os.path.join(work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(_config(machine, c_dir, d_dir, captures, cycles))
        env = dict(os.environ, HOME=home, SDL_AUDIODRIVER="dummy")
        xvfb, env["DISPLAY"] = _start_xvfb(home, deadline)
        log = open(os.path.join(work, "dosbox.log"), "wb")
        dosbox = subprocess.Popen(["dosbox", "-conf", conf], env=env, cwd=work, stdout=log,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        window = _Window(env, dosbox.pid, deadline)
        waits = 0
        for i in range(len(commands)):
            ran = SeriesRun()
            runs.append(ran)
            mode_path = os.path.join(d_dir, "MODE%d.TXT" % i)
            # The command has ended once its mode is written (the file is
            # complete when it has its line end).
            while not (os.path.exists(mode_path) and open(mode_path, "rb").read().endswith(b"\n")):
                if dosbox.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("command %d did not end" % i)
                if os.path.exists(os.path.join(d_dir, "WAIT%d.FLG" % waits)):
                    if ran.screen:
                        raise RuntimeError("command %d waited for a second key" % i)
                    ran.screen = window.settled_capture(captures, deadline)
                    with open(keys_path, "ab") as f:
                        f.write(key_bytes("enter"))
                    waits += 1
                time.sleep(0.02)
            with open(os.path.join(d_dir, "RC%d.TXT" % i)) as f:
                ran.exit_code = int(f.read().split()[0])
            with open(mode_path) as f:
                ran.mode = int(f.read().split()[0])
            with open(os.path.join(d_dir, "OUT%d.TXT" % i), "rb") as f:
                ran.text = f.read()
        dosbox.wait(timeout=_deadline_left(deadline))
    except (RuntimeError, subprocess.TimeoutExpired, OSError, ValueError) as error:
        problem = str(error)
    finally:
        _stop(dosbox)
        _stop(xvfb)
        log_path = os.path.join(work, "dosbox.log")
        if os.path.exists(log_path):
            with open(log_path, errors="replace") as f:
                log_text = f.read()
        if results:
            os.makedirs(results, exist_ok=True)
            with open(os.path.join(results, "dosbox.log"), "w") as f:
                f.write(log_text)
            for i, ran in enumerate(runs):
                if ran.screen:
                    kept = os.path.join(results, "dosbox-%d.png" % i)
                    shutil.copy(ran.screen, kept)
                    ran.screen = kept
        shutil.rmtree(work, ignore_errors=True)
    return runs, problem, log_text
