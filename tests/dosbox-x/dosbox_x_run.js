// One headless DOSBox-X session (the npm package "emulators", under Node)
// running one DOS program, as tests/dosbox/dosbox_run.py does for DOSBox.
//
//   node dosbox_x_run.js MODULES SPEC.json
//
// MODULES is the node_modules folder that holds "emulators". SPEC names:
//   machine        the [dosbox] machine
//   settings       {"section": {"key": value}}: more configuration lines
//   files          {"DOSNAME": "host path"}: copied to C: (KEYWAIT.COM among them)
//   command        e.g. "PIC.EXE /VGA", run from C:
//   keys           key names answering the program's key waits in order
//   screens        the numbers of the waits at which to take the screen first
//   final          true: also the screen the program left behind
//   typedAhead     characters put into the BIOS buffer before the program runs
//   out            the folder for result.json, the screens and the log
//   timeoutSeconds the deadline of the whole session
//   series         instead of command: commands run one after the other in
//                  the one session; each key wait is answered with Enter
//                  after the screen is taken, and result.series holds, for
//                  each, its exitCode, text, screen (or null when it did not
//                  wait) and mode (the BIOS video mode it left behind)
//
// Keys are typed into the emulated keyboard, which runs by the wall clock:
// KEYWAIT.COM in its signal mode creates D:\WAITn.FLG at each blocking BIOS
// key read that finds no key, and the key is pressed once the screen has
// not changed for a while after that. result.json holds exitCode (null when
// the batch gave none), text (what the program wrote to the console, one
// character a byte), screens (wait number -> PNG),
// finalScreen, problem (why the session did not finish) and crashed (the
// emulator itself failed: a run worth one more try).
"use strict";

const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

const [modules, specPath] = process.argv.slice(2);
const spec = JSON.parse(fs.readFileSync(specPath, "utf8"));
const result = {exitCode: null, text: "", screens: {}, finalScreen: null, problem: null,
                crashed: false};
const log = [];
const SETTLED_MS = 600;  // the screen unchanged this long counts as finished
const POLL_MS = Number(process.env.DBX_POLL_MS || 50);

// GLFW key codes, which the emulator's keyboard takes.
function keyCode(name) {
    const named = {esc: 256, enter: 257, space: 32};
    if (name in named) return named[name];
    if (name.length === 1) return name.toUpperCase().charCodeAt(0);
    throw new Error("unknown key " + name);
}

function finish(exitStatus) {
    fs.writeFileSync(path.join(spec.out, "dosbox-x.log"), log.join("\n") + "\n");
    fs.writeFileSync(path.join(spec.out, "result.json"), JSON.stringify(result, null, 1));
    process.exit(exitStatus);
}

function crashed(error) {
    result.problem = "the emulator failed: " + String(error && error.stack || error);
    result.crashed = true;
    finish(0);
}
process.on("uncaughtException", crashed);
process.on("unhandledRejection", crashed);

// An RGB frame as a PNG: 8-bit colour, filter 0 on every line.
function pngOf(width, height, rgb) {
    const crcTable = [];
    for (let n = 0; n < 256; ++n) {
        let c = n;
        for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        crcTable.push(c >>> 0);
    }
    const crc = (bytes) => {
        let c = 0xFFFFFFFF;
        for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
        return (c ^ 0xFFFFFFFF) >>> 0;
    };
    const chunk = (type, data) => {
        const head = Buffer.alloc(8);
        head.writeUInt32BE(data.length, 0);
        head.write(type, 4, "latin1");
        const tail = Buffer.alloc(4);
        tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
        return Buffer.concat([head, data, tail]);
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    const raw = Buffer.alloc((width * 3 + 1) * height);
    for (let y = 0; y < height; ++y) {
        Buffer.from(rgb.buffer, rgb.byteOffset + y * width * 3, width * 3).copy(raw, y * (width * 3 + 1) + 1);
    }
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk("IHDR", header),
                          chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

function configText() {
    const sections = {
        dosbox: {machine: spec.machine, memsize: 16},
        cpu: {cycles: "fixed 100000"},
    };
    for (const [section, values] of Object.entries(spec.settings || {})) {
        sections[section] = Object.assign(sections[section] || {}, values);
    }
    let text = "";
    for (const [section, values] of Object.entries(sections)) {
        text += "[" + section + "]\n";
        for (const [key, value] of Object.entries(values)) text += key + "=" + value + "\n";
    }
    return text + "[autoexec]\nmount c c\nmount d d\nc:\ncall C:\\RUN.BAT\n";
}

// The batch: the TSR, the program, its errorlevel (IF ERRORLEVEL n means "at
// least n": from the top down). Nothing is redirected into a file, and the
// configuration is not asked what machine runs ("config -get"): this
// emulator now and then fails in either. Everything comes to the console,
// between marks: MARK + "RUN", the program's text, MARK + "CODE n", and at
// the end MARK + "DONE".
const MARK = "@@picstub ";
const CODE_LINE = new RegExp(MARK + "CODE (\\d+)", "g");

// Batch lines that echo MARK + "CODE n" for errorlevel n, `first` before
// the echo, then go on. IF ERRORLEVEL n holds for n and above: the tests
// go from the top down.
function errorlevelLines(first = []) {
    const lines = [];
    for (let n = 255; n >= 0; --n) lines.push("IF ERRORLEVEL " + n + " GOTO L" + n);
    for (let n = 255; n >= 0; --n) lines.push(":L" + n, ...first, "echo " + MARK + "CODE " + n, "GOTO RAN");
    return [...lines, ":RAN"];
}

const batchBytes = (lines) => new Uint8Array(Buffer.from(lines.join("\r\n") + "\r\n", "latin1"));

function batch() {
    const lines = ["@echo off",
                   "C:\\KEYWAIT.COM S" + [...(spec.typedAhead || "")].map(
                       (c) => " T" + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0")).join(""),
                   "echo " + MARK + "RUN", "C:\\" + spec.command];
    // The screen the program left comes before any echo writes on it.
    lines.push(...errorlevelLines(spec.final ? ["C:\\KEYWAIT.COM W"] : []));
    lines.push("echo " + MARK + "DONE");
    return batchBytes(lines);
}

// The series' batch: each command, then CODE.BAT gives its errorlevel and,
// after VMODE.COM (which exits with the BIOS video mode), the mode.
const VMODE_COM = Uint8Array.from([0xB4, 0x0F, 0xCD, 0x10, 0xB4, 0x4C, 0xCD, 0x21]);
function seriesBatches() {
    const lines = ["@echo off", "C:\\KEYWAIT.COM S"];
    spec.series.forEach((command, i) => {
        lines.push("echo " + MARK + "RUN " + i, "C:\\" + command, "CALL C:\\CODE.BAT", "C:\\VMODE.COM",
                   "CALL C:\\CODE.BAT", "echo " + MARK + "END " + i);
    });
    lines.push("echo " + MARK + "DONE");
    return [{path: "c/RUN.BAT", contents: batchBytes(lines)},
            {path: "c/CODE.BAT", contents: batchBytes(["@echo off", ...errorlevelLines()])},
            {path: "c/VMODE.COM", contents: VMODE_COM}];
}

async function main() {
    const deadline = Date.now() + (spec.timeoutSeconds || 60) * 1000;
    const dist = path.join(modules, "emulators", "dist") + path.sep;
    require(dist + "emulators.js");
    const emulators = globalThis.emulators;
    emulators.pathPrefix = dist;

    // Each file as a copy of its own: the package reads the whole buffer
    // behind a Uint8Array, and Node's small files share one pool.
    const files = [{path: "d/KEYS.BIN", contents: new Uint8Array(0)}];
    for (const [name, host] of Object.entries(spec.files)) {
        files.push({path: "c/" + name, contents: new Uint8Array(fs.readFileSync(host))});
    }
    if (spec.series) files.push(...seriesBatches(), configText());
    else files.push({path: "c/RUN.BAT", contents: new Uint8Array(batch())}, configText());
    const ci = await emulators.dosboxXNode(files);
    const events = ci.events();
    // The screen counts as changed when a frame unlike the last few comes:
    // a blinking text cursor goes back and forth between two frames seen.
    let frame = null, width = 0, height = 0, changed = Date.now();
    const recent = [];
    events.onFrameSize((w, h) => {
        width = w;
        height = h;
        changed = Date.now();
    });
    events.onFrame((rgb) => {
        if (!rgb) return;
        frame = Buffer.from(rgb);
        const digest = crypto.createHash("sha1").update(frame).digest("hex");
        if (!recent.includes(digest)) changed = Date.now();
        recent.push(digest);
        if (recent.length > 4) recent.shift();
    });
    let consoleText = "";
    events.onStdout((text) => {
        consoleText += text;
        log.push("stdout: " + text);
    });
    let panic = null;
    events.onMessage((type, ...args) => {
        const text = args.join(" ");
        log.push(type + ": " + text);
        if (text.includes("[panic]")) panic = text;
    });

    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    const onD = async (name) => {
        const tree = await ci.fsTree();
        const d = tree.nodes.find((node) => node.name === "d");
        return !!(d && d.nodes && d.nodes.find((node) => node.name === name));
    };
    const waitFor = async (name, what) => {
        while (!(await onD(name))) {
            if (panic) throw Object.assign(new Error(panic), {crashed: true});
            if (Date.now() > deadline) throw new Error(what);
            await sleep(POLL_MS);
        }
    };
    // Waits until the screen has settled, then writes it to `name` (none:
    // only the wait).
    const shot = async (name) => {
        while (Date.now() - changed < SETTLED_MS) {
            if (Date.now() > deadline) throw new Error("the screen never settled");
            await sleep(POLL_MS);
        }
        if (!name) return null;
        // The size events may come before the start call returns.
        width = ci.width();
        height = ci.height();
        if (!frame || frame.length !== width * height * 3) {
            throw new Error("no whole frame to take: " + width + "x" + height + ", " + (frame ? frame.length : 0) +
                            " bytes");
        }
        const file = path.join(spec.out, name);
        fs.writeFileSync(file, pngOf(width, height, frame));
        return file;
    };

    // The series: each command's key wait (if any) answered, until its end
    // mark shows.
    const runSeries = async () => {
        result.series = [];
        let waits = 0;
        for (let i = 0; i < spec.series.length; ++i) {
            const entry = {exitCode: null, text: "", screen: null, mode: null};
            result.series.push(entry);
            while (!consoleText.includes(MARK + "END " + i + "\r\n")) {
                if (panic) throw Object.assign(new Error(panic), {crashed: true});
                if (Date.now() > deadline) throw new Error("command " + i + " did not end in time");
                if (await onD("WAIT" + waits + ".FLG")) {
                    if (entry.screen) throw new Error("command " + i + " waited for a second key");
                    entry.screen = await shot("dosbox-x-" + i + ".png");
                    ci.simulateKeyPress(keyCode("enter"));
                    ++waits;
                }
                await sleep(POLL_MS);
            }
            const start = consoleText.indexOf(MARK + "RUN " + i + "\r\n");
            const end = consoleText.indexOf(MARK + "END " + i + "\r\n");
            const part = consoleText.slice(start, end);
            const first = part.indexOf(MARK + "CODE ");
            entry.text = part.slice(part.indexOf("\r\n") + 2, first);
            const codes = [...part.matchAll(CODE_LINE)].map((m) => parseInt(m[1], 10));
            entry.exitCode = codes.length > 0 ? codes[0] : null;
            entry.mode = codes.length > 1 ? codes[1] : null;
        }
    };

    try {
        if (spec.series) {
            await runSeries();
            await Promise.race([ci.exit(), sleep(3000)]);
            finish(0);
        }
        const answers = [...spec.keys, ...(spec.final ? ["enter"] : [])];
        const screens = new Set(spec.screens || []);
        for (let n = 0; n < answers.length; ++n) {
            await waitFor("WAIT" + n + ".FLG", "the program never waited for key " + n);
            if (spec.final && n === spec.keys.length) result.finalScreen = await shot("dosbox-x-final.png");
            else if (screens.has(n)) result.screens[n] = await shot("dosbox-x-wait" + n + ".png");
            else await shot(null);
            ci.simulateKeyPress(keyCode(answers[n]));
        }
        while (!consoleText.includes(MARK + "DONE")) {
            if (panic) throw Object.assign(new Error(panic), {crashed: true});
            if (Date.now() > deadline) throw new Error("the batch did not end in time");
            await sleep(POLL_MS);
        }
        if (await onD("WAIT" + answers.length + ".FLG")) {
            result.problem = "the program waited for more keys than the case gives";
        }
        const between = (from, to) => {
            const start = consoleText.indexOf(from);
            const end = consoleText.indexOf(to, start + from.length);
            return start < 0 || end < 0 ? null : consoleText.slice(start + from.length, end);
        };
        result.text = between(MARK + "RUN\r\n", MARK + "CODE ") || "";
        const code = between(MARK + "CODE ", "\r\n");
        result.exitCode = code === null ? null : parseInt(code, 10);
    } catch (error) {
        result.problem = String(error.message || error);
        result.crashed = !!error.crashed;
    }
    await Promise.race([ci.exit(), sleep(3000)]);
    finish(0);
}

main().catch(crashed);
