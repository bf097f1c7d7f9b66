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
    with open(os.path.join(home, "xvfb.log"), "wb") as log:
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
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


def _errorlevel_lines(file):
    """Batch lines that write the errorlevel into `file`, then go on."""
    # IF ERRORLEVEL n means "at least n": test from the top down.
    lines = ["IF ERRORLEVEL %d GOTO L%d" % (n, n) for n in range(255, -1, -1)]
    for n in range(255, -1, -1):
        lines += [":L%d" % n, "echo %d >%s" % (n, file), "GOTO DONE"]
    return lines + [":DONE"]


def _batch_text(lines):
    return "\r\n".join(lines) + "\r\n"


def _batch(command, typed_ahead, final_screen, before):
    """The batch: TSR, the program, its errorlevel into D:\\RC.TXT."""
    lines = ["@echo off"]
    lines.append("C:\\KEYWAIT.COM" + "".join(" T%02X" % ord(c) for c in typed_ahead))
    lines += ["C:\\" + line for line in before]
    lines.append("C:\\" + command + " >D:\\OUT.TXT")
    lines += _errorlevel_lines("D:\\RC.TXT")
    if final_screen:
        lines.append("C:\\KEYWAIT.COM W")
    return _batch_text(lines)


# The series' helpers: VMODE.COM exits with the BIOS video mode; CODE.BAT
# writes the errorlevel into the file its argument names.
VMODE_COM = bytes([0xB4, 0x0F, 0xCD, 0x10, 0xB4, 0x4C, 0xCD, 0x21])


def _series_batches(commands):
    lines = ["@echo off", "C:\\KEYWAIT.COM"]
    for i, command in enumerate(commands):
        lines += ["C:\\%s >D:\\OUT%d.TXT" % (command, i), "CALL C:\\CODE.BAT D:\\RC%d.TXT" % i,
                  "C:\\VMODE.COM", "CALL C:\\CODE.BAT D:\\MODE%d.TXT" % i]
    return _batch_text(lines), _batch_text(["@echo off"] + _errorlevel_lines("%1"))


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


class _Session:
    """One session's scratch folders (C:, D:, HOME, the captures), its
    DOSBox and, for screenshots, its X server and DOSBox's window there."""

    def __init__(self, timeout):
        self.deadline = time.monotonic() + timeout
        self.work = tempfile.mkdtemp(prefix="picstub-dosbox-")
        self.c_dir, self.d_dir, self.home, self.captures = (
            os.path.join(self.work, n) for n in ("c", "d", "home", "captures"))
        self.keys_path = os.path.join(self.d_dir, "KEYS.BIN")
        self.dosbox = self.xvfb = self.window = None
        self.log = ""

    def start(self, machine, programs, files, cycles, with_screen):
        """Copies `programs` (DOS name -> host path) to C:, writes `files`
        (DOS name -> text or bytes) there and starts DOSBox on `machine`,
        on an X server of its own when `with_screen`."""
        for folder in (self.c_dir, self.d_dir, self.home, self.captures):
            os.mkdir(folder)
        for name, path in programs.items():
            shutil.copy(path, os.path.join(self.c_dir, name))
        for name, content in files.items():
            with open(os.path.join(self.c_dir, name), "wb") as f:
                f.write(content.encode() if isinstance(content, str) else content)
        open(self.keys_path, "wb").close()
        conf = os.path.join(self.work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(_config(machine, self.c_dir, self.d_dir, self.captures, cycles))
        env = dict(os.environ, HOME=self.home, SDL_AUDIODRIVER="dummy")
        if with_screen:
            self.xvfb, env["DISPLAY"] = _start_xvfb(self.home, self.deadline)
        else:
            env["SDL_VIDEODRIVER"] = "dummy"
        with open(os.path.join(self.work, "dosbox.log"), "wb") as log:
            self.dosbox = subprocess.Popen(["dosbox", "-conf", conf], env=env, cwd=self.work, stdout=log,
                                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                           start_new_session=True)
        if with_screen:
            self.window = _Window(env, self.dosbox.pid, self.deadline)

    def over(self):
        """True once DOSBox has ended or the deadline has passed."""
        return self.dosbox.poll() is not None or time.monotonic() > self.deadline

    def screenshot(self):
        return self.window.settled_capture(self.captures, self.deadline)

    def press(self, key):
        """Hands KEYWAIT.COM its next key."""
        with open(self.keys_path, "ab") as f:
            f.write(key_bytes(key))

    def end(self, results=None, shots=None):
        """Stops DOSBox and Xvfb, reads DOSBox's log into self.log and
        removes the scratch folders. With `results`, the log and `shots`
        (name -> screenshot) are copied into that folder first. Returns
        each name's screenshot as it stays: the copy, or without `results`
        the path it had."""
        _stop(self.dosbox)
        _stop(self.xvfb)
        log_path = os.path.join(self.work, "dosbox.log")
        if os.path.exists(log_path):
            with open(log_path, errors="replace") as f:
                self.log = f.read()
        kept = dict(shots or {})
        if results:
            os.makedirs(results, exist_ok=True)
            with open(os.path.join(results, "dosbox.log"), "w") as f:
                f.write(self.log)
            for name, shot in kept.items():
                kept[name] = os.path.join(results, name)
                shutil.copy(shot, kept[name])
        shutil.rmtree(self.work, ignore_errors=True)
        return kept


def _line_written(path):
    """True once the file at `path` holds a whole line (a batch's echo)."""
    if not os.path.exists(path):
        return False
    with open(path, "rb") as f:
        return f.read().endswith(b"\n")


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
    session = _Session(timeout)
    d_dir = session.d_dir
    try:
        session.start(machine, programs, {"RUN.BAT": _batch(command, typed_ahead, final_screen, before)}, cycles,
                      with_screen=bool(screens_at) or final_screen)
        answers = list(keys) + (["enter"] if final_screen else [])
        for number, key in enumerate(answers):
            flag = os.path.join(d_dir, "WAIT%d.FLG" % number)
            while not os.path.exists(flag):
                if session.over():
                    raise RuntimeError("the program never waited for key %d" % number)
                time.sleep(0.02)
            if number in screens_at or (final_screen and number == len(keys)):
                shot = session.screenshot()
                if number == len(keys) and final_screen:
                    result.final_screen = shot
                else:
                    result.screens[number] = shot
            session.press(key)
        try:
            session.dosbox.wait(timeout=_deadline_left(session.deadline))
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
        shots = {"dosbox-wait%d.png" % n: shot for n, shot in result.screens.items()}
        if result.final_screen:
            shots["dosbox-final.png"] = result.final_screen
        kept = session.end(results, shots)
        result.log = session.log
        result.screens = {n: kept["dosbox-wait%d.png" % n] for n in result.screens}
        if result.final_screen:
            result.final_screen = kept["dosbox-final.png"]
    return result


class SeriesRun:
    """One command of a series: exit code, text, the screenshot at its key
    wait (None when it did not wait) and the BIOS mode it left behind."""

    def __init__(self, exit_code=None, text=b"", screen=None, mode=None):
        self.exit_code, self.text, self.screen, self.mode = exit_code, text, screen, mode


def run_series(machine, programs, commands, results=None, timeout=120.0, cycles=300000):
    """Runs the commands one after the other in one DOSBox session on
    `machine`; each key wait is answered with Enter after a screenshot.
    Returns (list of SeriesRun, problem or None, the DOSBox log)."""
    runs, problem = [], None
    session = _Session(timeout)
    d_dir = session.d_dir
    try:
        run_bat, code_bat = _series_batches(commands)
        session.start(machine, programs, {"RUN.BAT": run_bat, "CODE.BAT": code_bat, "VMODE.COM": VMODE_COM},
                      cycles, with_screen=True)
        waits = 0
        for i in range(len(commands)):
            ran = SeriesRun()
            runs.append(ran)
            # The command has ended once its mode is written.
            while not _line_written(os.path.join(d_dir, "MODE%d.TXT" % i)):
                if session.over():
                    raise RuntimeError("command %d did not end" % i)
                if os.path.exists(os.path.join(d_dir, "WAIT%d.FLG" % waits)):
                    if ran.screen:
                        raise RuntimeError("command %d waited for a second key" % i)
                    ran.screen = session.screenshot()
                    session.press("enter")
                    waits += 1
                time.sleep(0.02)
            with open(os.path.join(d_dir, "RC%d.TXT" % i)) as f:
                ran.exit_code = int(f.read().split()[0])
            with open(os.path.join(d_dir, "MODE%d.TXT" % i)) as f:
                ran.mode = int(f.read().split()[0])
            with open(os.path.join(d_dir, "OUT%d.TXT" % i), "rb") as f:
                ran.text = f.read()
        session.dosbox.wait(timeout=_deadline_left(session.deadline))
    except (RuntimeError, subprocess.TimeoutExpired, OSError, ValueError) as error:
        problem = str(error)
    finally:
        kept = session.end(results, {"dosbox-%d.png" % i: ran.screen for i, ran in enumerate(runs) if ran.screen})
        for i, ran in enumerate(runs):
            if ran.screen:
                ran.screen = kept["dosbox-%d.png" % i]
    return runs, problem, session.log
