// picexe with many files: make and extract write one output per input into
// a folder under names derived from the inputs (DOS names for pictures), no
// two inputs share an output, a failing input stops none of the others and
// shows in the exit status, info describes each file, and the progress bar,
// -q and -v tell as much as they promise.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/picexe_process.h"
#include "tests/support/png_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/terminal_text.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int lineCount(const std::string& text, const std::string& words) {
    int count = 0;
    for (const std::string& line : linesOf(text)) count += line.find(words) != std::string::npos;
    return count;
}

class PicexeBatch : public ScratchDirTest {
protected:
    PicexeBatch() : ScratchDirTest("picexe_batch_") {}

    // A small picture, different for each seed.
    void picture(const std::string& name, int seed) {
        std::vector<uint8_t> rgb(24 * 16 * 3);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * (seed + 3) + seed * 40);
        ASSERT_TRUE(writeRgbPng(path(name), 24, 16, rgb));
    }
};

TEST_F(PicexeBatch, MakeNamesEachOutputForDosAndAFailingInputStopsNoneOfTheOthers) {
    const std::vector<std::string> good = {"sunset.png", "my holiday.png", "con.png", "a.png", "A.png",
                                           "pic.v2.png"};
    for (size_t i = 0; i < good.size(); ++i) picture(good[i], int(i));
    std::ofstream(path("bad.png")) << "not a picture";
    std::vector<std::string> args = {"make"};
    for (const std::string& name : good) args.push_back(path(name));
    args.insert(args.end(), {path("bad.png"), path("missing.png"), "-d", path("out/pictures"), "-j", "3",
                             "--bits", "4"});
    const PicexeRun run = runPicexe(args);

    EXPECT_EQ(run.status, 1) << run.err;
    // a.png and A.png are one name to DOS: the later input gets the ~ form.
    const std::set<std::string> expected = {"SUNSET.EXE", "MY_HOLID.EXE", "CON_.EXE", "A.EXE", "A~2.EXE", "PIC_V2.EXE"};
    EXPECT_EQ(namesIn(path("out/pictures")), expected);
    EXPECT_EQ(lineCount(run.err, "bad.png"), 1) << run.err;
    EXPECT_EQ(lineCount(run.err, "missing.png"), 1) << run.err;
    for (const char* renamed : {"my holiday.png", "con.png", "A.png", "pic.v2.png"}) {
        EXPECT_EQ(lineCount(run.err, std::string(renamed) + " is written as"), 1) << renamed << "\n" << run.err;
    }
    EXPECT_EQ(lineCount(run.err, "sunset.png is written"), 0) << run.err;
    EXPECT_EQ(lineCount(run.out, "16 colours"), 6) << run.out;

    // Each output is the one its input makes on its own.
    for (const auto& [input, output] : {std::pair{"sunset.png", "SUNSET.EXE"}, std::pair{"A.png", "A~2.EXE"}}) {
        const PicexeRun single = runPicexe({"make", path(input), "-o", path("single.exe"), "--bits", "4"});
        ASSERT_EQ(single.status, 0) << single.err;
        EXPECT_TRUE(readText(path("single.exe")) == readText(path("out/pictures/") + output)) << input;
    }
}

// Without -o or -d, make writes NAME.EXE into the current folder, NAME the
// input's DOS name, and keeps a file of that name unless told --force;
// extract writes NAME.png there.
TEST_F(PicexeBatch, MakeWithoutAnOutputNameWritesTheDosNameHereAndKeepsWhatIsThere) {
    picture("sunset.png", 1);
    const std::string accented = path("\xC3\xBCn\xC3\xAF\x63\xC3\xB6\x64\xC3\xA9.png");  // ünïcödé.png
    picture(fs::path(accented).filename().string(), 2);
    const fs::path before = fs::current_path();
    fs::create_directory(path("here"));
    fs::current_path(path("here"));
    const PicexeRun first = runPicexe({"make", path("sunset.png"), accented});
    const std::string made = readText("SUNSET.EXE");
    std::ofstream("UNICODE.EXE") << "kept";
    const PicexeRun again = runPicexe({"make", path("sunset.png")});
    const PicexeRun kept = runPicexe({"make", accented});
    const std::string keptText = readText("UNICODE.EXE");
    const PicexeRun forced = runPicexe({"make", accented, "--force"});
    const std::string forcedText = readText("UNICODE.EXE");
    const PicexeRun extracted = runPicexe({"extract", "SUNSET.EXE"});
    fs::current_path(before);

    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_GT(made.size(), 512u);
    EXPECT_EQ(again.status, 73);
    EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
    EXPECT_TRUE(readText(path("here/SUNSET.EXE")) == made) << "an existing output is kept";
    EXPECT_EQ(kept.status, 73) << kept.err;
    EXPECT_EQ(keptText, "kept");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_GT(forcedText.size(), 512u);
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(namesIn(path("here")), (std::set<std::string>{"SUNSET.EXE", "UNICODE.EXE", "SUNSET.png"}));
}

TEST_F(PicexeBatch, ExtractAndInfoTakeManyFilesAndSayWhichFailed) {
    picture("one.png", 1);
    picture("two.png", 2);
    ASSERT_EQ(runPicexe({"make", path("one.png"), path("two.png"), "-d", path("exe")}).status, 0);
    std::ofstream(path("exe/JUNK.EXE")) << "MZ";

    const PicexeRun extracted =
        runPicexe({"extract", path("exe/ONE.EXE"), path("exe/TWO.EXE"), path("exe/JUNK.EXE"), "-d", path("png")});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_EQ(namesIn(path("png")), (std::set<std::string>{"ONE.png", "TWO.png"}));
    EXPECT_EQ(lineCount(extracted.err, "JUNK.EXE"), 1) << extracted.err;

    // PNG names keep their case, and the name a clash gets is checked without
    // case too: the second pic.EXE may not take pic-2.png, which the first
    // input already has.
    for (const char* folder : {"x", "a", "b"}) fs::create_directories(path(folder));
    fs::copy_file(path("exe/ONE.EXE"), path("x/pic-2.EXE"));
    fs::copy_file(path("exe/TWO.EXE"), path("a/pic.EXE"));
    fs::copy_file(path("exe/TWO.EXE"), path("b/pic.EXE"));
    const PicexeRun clashing =
        runPicexe({"extract", path("x/pic-2.EXE"), path("a/pic.EXE"), path("b/pic.EXE"), "-d", path("clash")});
    EXPECT_EQ(clashing.status, 0) << clashing.err;
    EXPECT_EQ(namesIn(path("clash")), (std::set<std::string>{"pic-2.png", "pic.png", "pic-3.png"}));
    EXPECT_TRUE(readText(path("clash/pic-2.png")) == readText(path("png/ONE.png")));

    const PicexeRun info = runPicexe({"info", "--json", path("exe/ONE.EXE"), path("exe/JUNK.EXE"), path("exe/TWO.EXE")});
    EXPECT_EQ(info.status, 1);
    const nlohmann::json all = nlohmann::json::parse(info.out);
    ASSERT_TRUE(all.is_array());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["file"], path("exe/ONE.EXE"));
    EXPECT_EQ(all[0]["header"]["width"], 24);
    EXPECT_EQ(all[1]["file"], path("exe/JUNK.EXE"));
    EXPECT_TRUE(all[1].contains("error"));
    EXPECT_EQ(all[2]["file"], path("exe/TWO.EXE"));
    const PicexeRun text = runPicexe({"info", path("exe/ONE.EXE"), path("exe/TWO.EXE")});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(lineCount(text.out, "signature        0xA7CE"), 2) << text.out;
}

TEST_F(PicexeBatch, OutputOptionsThatCannotWorkAreRefusedBeforeAnyWork) {
    picture("one.png", 1);
    picture("two.png", 2);
    std::ofstream(path("file")) << "x";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string words;
    } cases[] = {
        {{"make", path("one.png"), path("two.png"), "-o", path("x.exe")}, 64, "-d DIR"},
        {{"make", path("one.png"), "-o", path("x.exe"), "-d", path("out")}, 64, "excludes"},
        {{"make", "-", "-d", path("out")}, 64, "standard input"},
        {{"make", "-"}, 64, "-o OUT"},
        {{"extract", path("one.png"), "-d", path("file")}, 73, "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const PicexeRun run = runPicexe(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(namesIn(dir_), (std::set<std::string>{"one.png", "two.png", "file"}));
}

// One input is a FIFO the test holds open and never writes, so the batch
// waits there with that input's temporary file made; the signal then ends
// it. What was finished stays whole; nothing else is left.
TEST_F(PicexeBatch, AnInterruptedBatchKeepsTheFinishedOutputsAndNoTemporaryFile) {
    picture("done.png", 1);
    ASSERT_EQ(mkfifo(path("slow.png").c_str(), 0644), 0);
    const int holder = open(path("slow.png").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    PicexeProcess process;
    process.start({"make", path("slow.png"), path("done.png"), "-d", path("out"), "-j", "2"});
    bool under = false;
    for (int tries = 0; tries < 2000 && !under; ++tries) {
        // DONE.EXE and the FIFO input's temporary file.
        under = fs::exists(path("out/DONE.EXE")) && namesIn(path("out")).size() == 2;
        if (!under) usleep(5000);
    }
    ASSERT_TRUE(under) << "the batch never reached the FIFO with DONE.EXE made";
    process.sendSignal(SIGINT);
    const PicexeRun run = process.wait(20);
    close(holder);
    EXPECT_EQ(run.signal, SIGINT) << run.err;
    EXPECT_EQ(namesIn(path("out")), std::set<std::string>{"DONE.EXE"});
    const PicexeRun single = runPicexe({"make", path("done.png"), "-o", path("single.exe")});
    EXPECT_TRUE(readText(path("single.exe")) == readText(path("out/DONE.EXE")));
}

// The widest drawing of the bar ("\r\033[K" and the text to the next line
// end or the next drawing) in what a terminal got.
size_t widestBar(const std::string& terminal) {
    const std::string start = "\r\033[K";
    size_t widest = 0;
    for (size_t at = terminal.find(start); at != std::string::npos; at = terminal.find(start, at + 1)) {
        const size_t text = at + start.size();
        if (terminal.compare(text, 8, "picexe m") != 0 || terminal.find(": [", text) > terminal.find('\r', text))
            continue;
        widest = std::max(widest, std::min(terminal.find('\r', text), terminal.size()) - text);
    }
    return widest;
}

// A batch interrupted while its bar is on the terminal ends the bar's line,
// so that the shell's prompt does not start behind it.
TEST_F(PicexeBatch, AnInterruptEndsTheLineOfTheProgressBar) {
    picture("done.png", 1);
    ASSERT_EQ(mkfifo(path("slow.png").c_str(), 0644), 0);
    const int holder = open(path("slow.png").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    int master = -1, slave = -1;
    winsize size = {24, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    PicexeProcess process;
    process.start({"make", path("done.png"), path("slow.png"), "-d", path("out"), "-j", "1"}, -1, -1, {}, slave);
    close(slave);
    std::string terminal = readTerminal(master, 10000, "1 of 2 files");
    ASSERT_NE(terminal.find("1 of 2 files"), std::string::npos) << terminal;
    process.sendSignal(SIGINT);
    terminal += readTerminal(master, 2000);
    const PicexeRun run = process.wait(20);
    close(master);
    close(holder);
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(terminal.back(), '\n') << terminal;
}

// The terminal is 80 columns wide: the bar, with its count, failures and
// time left, stays on one line of it.
TEST_F(PicexeBatch, AProgressBarOnATerminalThatQuietSilencesAndVerboseTellsMore) {
    picture("one.png", 1);
    picture("two.png", 2);
    std::ofstream(path("bad.png")) << "x";
    const std::vector<std::string> inputs = {path("one.png"), path("bad.png"), path("two.png")};
    for (const char* mode : {"", "-q", "-v"}) {
        SCOPED_TRACE(mode);
        int master = -1, slave = -1;
        winsize size = {24, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        std::vector<std::string> args = {"make", "-d", path(std::string("out") + mode), "-j", "1"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        if (*mode) args.push_back(mode);
        PicexeProcess process;
        process.start(args, -1, -1, {}, slave);
        close(slave);
        const std::string terminal = readTerminal(master, 2000);
        const PicexeRun run = process.wait();
        close(master);
        EXPECT_EQ(run.status, 1);
        const bool quiet = std::string(mode) == "-q", verbose = std::string(mode) == "-v";
        EXPECT_EQ(terminal.find("3 of 3 files, 1 failed") != std::string::npos, !quiet) << terminal;
        EXPECT_EQ(terminal.find("bad.png") != std::string::npos, true) << terminal;
        EXPECT_EQ(terminal.find("3 files on 1 thread") != std::string::npos, verbose) << terminal;
        EXPECT_LT(widestBar(terminal), 80u) << terminal;
        if (!quiet) {
            EXPECT_GT(widestBar(terminal), 40u) << terminal;
        }
        EXPECT_EQ(run.out.empty(), quiet) << run.out;
    }
}

}  // namespace
