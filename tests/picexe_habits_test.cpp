// picexe's command-line manners: --version everywhere, errors that name
// the command and the word that was wrong, show's one-line summary and its
// 4:3 preview, the bash completion reading the options from the help, and
// `cmake --install` putting picexe, its manual page and the completion in
// place.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/picexe_process.h"
#include "tests/support/pictures.h"
#include "tests/support/png_writer.h"
#include "tests/support/scratch_dir.h"
#include "model/card_config.h"
#include "tools/lib/screen_aspect.h"
#include "tools/lib/screen_png.h"

namespace fs = std::filesystem;

namespace {

class PicexeHabits : public ScratchDirTest {
protected:
    PicexeHabits() : ScratchDirTest("picexe_habits_") {}
    std::string picture(const std::string& name, const PictureSpec& spec) {
        const std::vector<uint8_t> bytes = buildPictureFile(spec);
        std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           std::streamsize(bytes.size()));
        return path(name);
    }
};

// The length of the longest of the lines of `text` that a newline ends.
size_t longestLine(const std::string& text) {
    size_t start = 0, longest = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        longest = std::max(longest, end - start);
    }
    return longest;
}

TEST_F(PicexeHabits, VersionAndErrorsNameTheCommandAndTheWrongWord) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"make", "--version"}, {"show", "--version"}, {"run", "--version"}}) {
        const PicexeRun run = runPicexe(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_EQ(run.out, "picexe 1.0\n") << args[0];
    }
    const struct {
        std::vector<std::string> args;
        std::string line;  // the start of the one line on standard error
    } cases[] = {
        {{}, "picexe: no command given"},
        {{"foo"}, "picexe: unknown command 'foo'"},
        {{"--frobnicate"}, "picexe: unknown option '--frobnicate'"},
        {{"make", "in.png", "-o", "x.exe", "--frobnicate"}, "picexe make: unknown option '--frobnicate'"},
        {{"info", "a.exe", "--jsn"}, "picexe info: unknown option '--jsn'"},
        {{"restub", "a.exe", "b.exe", "-o", "c.exe"}, "picexe restub: unexpected argument 'b.exe'"},
        {{"make", "in.png", "-o", "x.exe", "--bits", "5"}, "picexe make: --bits"},
        {{"show"}, "picexe show: FILE"},
        {{"info", path("none.exe")}, "picexe info: "},
        {{"sample", "-o", path("none/x.png")}, "picexe sample: cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const PicexeRun run = runPicexe(c.args);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // A suffix of no format is the user's mistake, told in plain words.
    const PicexeRun unknown = runPicexe({"sample", "-o", path("s.xyz")});
    EXPECT_EQ(unknown.status, 64);
    EXPECT_EQ(unknown.err.rfind("picexe sample: cannot tell a format by the suffix .xyz", 0), 0u) << unknown.err;
    EXPECT_FALSE(fs::exists(path("s.xyz")));
}

// Every help fits a terminal of 80 columns, and COLUMNS narrows it; a
// broken option line goes on under its description.
TEST_F(PicexeHabits, EveryHelpFitsItsColumns) {
    for (const char* command : {"", "make", "info", "extract", "restub", "show", "run", "sample"}) {
        const std::pair<size_t, std::vector<std::string>> widths[] = {{80, {"COLUMNS="}}, {60, {"COLUMNS=60"}}};
        for (const auto& [columns, environment] : widths) {
            SCOPED_TRACE(std::string(command) + " in " + std::to_string(columns));
            const PicexeRun help = runPicexe(*command ? std::vector<std::string>{command, "--help"}
                                                       : std::vector<std::string>{"--help"},
                                             environment);
            ASSERT_EQ(help.status, 0);
            const size_t longest = longestLine(help.out);
            EXPECT_LT(longest, columns) << help.out;
        }
    }
    const PicexeRun make = runPicexe({"make", "--help"}, {"COLUMNS="});
    EXPECT_NE(make.out.find("\n  --force                     Replace an output that exists or is\n"
                            "                              write-protected\n"),
              std::string::npos)
        << make.out;
}

TEST_F(PicexeHabits, ShowSummarisesARunWithoutOutputsAndWritesA4By3Preview) {
    // Four bands of one colour each in mode 0x13.
    PictureSpec spec;
    spec.width = 320;
    spec.height = 200;
    spec.bitsPerPixel = 8;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) spec.pixels.push_back(uint8_t(1 + y / 50));
    }
    const uint8_t colours[5][3] = {{0, 0, 0}, {252, 0, 0}, {0, 252, 0}, {0, 0, 252}, {252, 252, 0}};
    for (int i = 0; i < 5; ++i) std::copy(colours[i], colours[i] + 3, spec.palette.begin() + i * 3);
    const std::string file = picture("BANDS.EXE", spec);

    const PicexeRun summary = runPicexe({"show", file, "--keys", "esc"});
    EXPECT_EQ(summary.status, 0);
    EXPECT_EQ(std::count(summary.out.begin(), summary.out.end(), '\n'), 1) << summary.out;
    for (const char* words : {"BANDS.EXE", "mode 0x13", "320 x 200", "exit code 27"}) {
        EXPECT_NE(summary.out.find(words), std::string::npos) << words << " in " << summary.out;
    }

    ASSERT_EQ(runPicexe({"show", file, "-o", path("plain.png")}).status, 0);
    const PicexeRun preview = runPicexe({"show", file, "--aspect", "--screen", path("wide.png")});
    EXPECT_EQ(preview.status, 0);
    EXPECT_TRUE(preview.out.empty()) << "an output option: no summary";
    ScreenImage plain, wide;
    ASSERT_TRUE(readPng(path("plain.png"), plain, nullptr));
    ASSERT_TRUE(readPng(path("wide.png"), wide, nullptr));
    ASSERT_EQ(wide.width, 640);
    ASSERT_EQ(wide.height, 480);
    EXPECT_EQ(wide.aspectX, wide.aspectY);
    // Each band keeps its colour and becomes 120 lines of 640 pixels.
    for (int band = 0; band < 4; ++band) {
        const uint32_t colour = plain.pixels[size_t(band * 50 + 25) * 320];
        EXPECT_EQ(wide.pixels[size_t(band * 120 + 1) * 640 + 5], colour) << band;
        EXPECT_EQ(wide.pixels[size_t(band * 120 + 118) * 640 + 635], colour) << band;
    }

    // The screen on standard output.
    const PicexeRun toStdout = runPicexe({"show", file, "-o", "-"});
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_EQ(toStdout.out.substr(1, 3), "PNG");
}

TEST(ScreenAspect, EveryModeBecomesA4By3PictureAtLeast640Wide) {
    const struct {
        int width, height, outWidth, outHeight;
    } cases[] = {
        {320, 200, 640, 480}, {640, 200, 640, 480}, {640, 350, 640, 480}, {720, 348, 720, 540},
        {640, 480, 640, 480}, {800, 600, 800, 600}, {642, 480, 644, 483},
    };
    for (const auto& c : cases) {
        int width = 0, height = 0;
        fourByThreeSize(c.width, c.height, width, height);
        EXPECT_EQ(width, c.outWidth) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.outHeight) << c.width << "x" << c.height;
    }
}

// A dither of alternating lines and columns, as a CGA picture's, stays
// sharp: each screen line becomes 2 or 3 whole rows and each pixel whole
// pixels, in order, and no output pixel is a blend.
TEST(ScreenAspect, EachScreenPixelBecomesWholePixelsAndNoneIsBlended) {
    for (const auto& [width, height] : {std::pair{640, 200}, std::pair{320, 200}, std::pair{720, 348}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ScreenImage screen;
        screen.graphics = true;
        screen.width = width;
        screen.height = height;
        // Each pixel tells its line and column: 0xLLLCCC.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) screen.pixels.push_back(uint32_t(y) << 12 | uint32_t(x));
        }
        const ScreenImage out = fourByThreeScreen(screen);
        int lastLine = -1, run = 0;
        std::vector<int> runs;
        for (int y = 0; y < out.height; ++y) {
            const int line = int(out.pixels[size_t(y) * out.width] >> 12);
            int lastColumn = -1;
            for (int x = 0; x < out.width; ++x) {
                const uint32_t pixel = out.pixels[size_t(y) * out.width + x];
                ASSERT_EQ(int(pixel >> 12), line) << "row " << y << " mixes lines";
                const int column = int(pixel & 0xFFF);
                ASSERT_TRUE(column == lastColumn || column == lastColumn + 1) << "row " << y << " column " << x;
                lastColumn = column;
            }
            ASSERT_EQ(lastColumn, width - 1);
            if (line == lastLine) {
                ++run;
                continue;
            }
            ASSERT_EQ(line, lastLine + 1) << "row " << y;
            if (lastLine >= 0) runs.push_back(run);
            lastLine = line;
            run = 1;
        }
        runs.push_back(run);
        ASSERT_EQ(int(runs.size()), height);
        const int least = out.height / height;
        for (int rows : runs) EXPECT_TRUE(rows == least || rows == least + 1) << rows;
    }
}

// The model's card names, `separator` between them.
std::string modelCardNames(const std::string& separator) {
    std::string names;
    for (const char* name : cardKindNames()) names += (names.empty() ? "" : separator) + name;
    return names;
}

// show's help lists every card the model has by its name, in the model's
// order, and no other.
TEST_F(PicexeHabits, ShowHelpNamesEveryCardOfTheModel) {
    const PicexeRun help = runPicexe({"show", "--help"});
    ASSERT_EQ(help.status, 0);
    std::string text;  // the lines joined, each run of blanks one space
    for (char c : help.out) {
        if (c == '\n') c = ' ';
        if (c != ' ' || text.empty() || text.back() != ' ') text += c;
    }
    EXPECT_NE(text.find("--card TEXT The modelled display: " + modelCardNames(", ") + " (default"), std::string::npos)
        << help.out;
}

// The completion and the installation need bash, cmake and the build tree.
std::string sourceFolder() { return fs::path(__FILE__).parent_path().parent_path().string(); }
std::string buildFolder() { return fs::path(PicexeProcess::binary()).parent_path().string(); }

std::string shellOutput(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    return text;
}

TEST(PicexeCompletion, OffersTheCommandsTheOptionsFromTheHelpAndTheirValues) {
    const std::string script = "shopt -s extglob; source '" + sourceFolder() + "/tools/picexe/picexe.bash'; PATH='" +
                               buildFolder() + "':$PATH; complete_words() { COMP_WORDS=(\"$@\"); "
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _picexe; echo \"${COMPREPLY[*]}\"; }; ";
    const struct {
        std::string words;
        std::string expected;
    } cases[] = {
        {"picexe ex", "extract"},
        {"picexe make x.png --bi", "--bits"},
        {"picexe show P.EXE --card her", "hercules"},
        {"picexe show P.EXE --card ", modelCardNames(" ")},
        {"picexe make x.png --dither o", "ordered"},
        {"picexe extract P.EXE --dir", "--directory"},
        {"picexe run P.EXE --mach", "--machine"},
        {"picexe make x.png --fit v", "vga"},
        {"picexe make x.png --target v", "vga16 vga"},
    };
    for (const auto& c : cases) {
        std::string words;
        for (size_t start = 0; start <= c.words.size();) {
            const size_t end = std::min(c.words.find(' ', start), c.words.size());
            words += " '" + c.words.substr(start, end - start) + "'";
            start = end + 1;
        }
        EXPECT_EQ(shellOutput("bash -c \"$(cat <<'EOF'\n" + script + "complete_words" + words + "\nEOF\n)\""),
                  c.expected + "\n")
            << c.words;
    }
}

TEST(PicexeInstall, PutsPicexeItsManualPageAndTheCompletionInPlace) {
    if (std::system("command -v help2man >/dev/null 2>&1") != 0) GTEST_SKIP() << "no help2man: no manual page";
    const std::string prefix = fs::temp_directory_path().string() + "/picexe_install_" + std::to_string(getpid());
    fs::remove_all(prefix);
    const std::string log = shellOutput("cmake --install '" + buildFolder() + "' --prefix '" + prefix + "' 2>&1");
    for (const char* file : {"bin/picexe", "share/man/man1/picexe.1", "share/bash-completion/completions/picexe"}) {
        EXPECT_TRUE(fs::exists(prefix + "/" + file)) << file << "\n" << log;
    }
    std::ifstream page(prefix + "/share/man/man1/picexe.1");
    const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    for (const char* words : {".SH COMMANDS", ".SS make", ".SS run", "--directory", "picexe 1.0", ".SH EXAMPLES",
                              "\\-\\-target ega", "\\-\\-target svga", "\\-d pictures/", ".B picexe show",
                              ".B picexe run", ".SH \"SEE ALSO\""}) {
        EXPECT_NE(text.find(words), std::string::npos) << words;
    }
    // As man shows it on a terminal of 80 columns, no line is longer.
    ASSERT_EQ(std::system("command -v man >/dev/null 2>&1"), 0) << "man (Debian's man-db) shows the page";
    const std::string shown =
        shellOutput("MANWIDTH=80 MAN_KEEP_FORMATTING= man -l '" + prefix + "/share/man/man1/picexe.1' 2>/dev/null");
    EXPECT_GT(shown.size(), 1000u);
    const size_t longest = longestLine(shown);
    EXPECT_LE(longest, 80u) << shown;
    EXPECT_EQ(shellOutput("'" + prefix + "/bin/picexe' --version"), "picexe 1.0\n");
    // The installed picexe finds its picture loading where it was installed.
    const std::string jpeg = prefix + "/sample.jpg";
    EXPECT_EQ(shellOutput("'" + prefix + "/bin/picexe' sample -o '" + jpeg + "' 2>&1; echo $?"), "0\n");
    EXPECT_TRUE(fs::exists(jpeg));
    fs::remove_all(prefix);
}

// The program at `program` with `args`, through the shell: what it wrote on
// both streams, and its status.
struct ShellRun {
    int status;
    std::string text;
};
ShellRun runProgram(const std::string& program, const std::string& args) {
    const std::string text = shellOutput("'" + program + "' " + args + " 2>&1; echo \"status $?\"");
    const size_t at = text.rfind("status ");
    return {at == std::string::npos ? -1 : std::stoi(text.substr(at + 7)), text.substr(0, at)};
}

// A copy of picexe of its own in bin/, without its picture loading or with a
// file in that place that is none: make and sample end with 69 (an
// installation fault, not bad input), name the file and where they looked,
// say what to do and write nothing. The installed place the message names
// is where picexe then finds the object.
TEST_F(PicexeHabits, AMissingOrBrokenPictureLoadingIsAnInstallationFaultThatSaysWhereItLooked) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    const std::string program = (bin / "picexe").string();
    fs::copy_file(PicexeProcess::binary(), program);
    const std::string module = (bin / "picexe-images.so").string();
    std::vector<uint8_t> rgb(32 * 16 * 3, 0x80);
    ASSERT_TRUE(writeRgbPng(path("in.png"), 32, 16, rgb));
    // Another library: the PNG library's, which no sanitizer intercepts
    // (the C library's fopen, under AddressSanitizer, is the sanitizer's).
    Dl_info other;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&png_access_version_number), &other), 0);
    const struct {
        const char* what;
        std::string file;  // put where the object belongs; "" none
        std::string says;
    } cases[] = {
        {"missing", "", "picture loading is missing: no picexe-images.so in " + bin.string() + " or in "},
        {"not a shared object", path("in.png"), "picture loading " + module + " is broken ("},
        {"another library", other.dli_fname, "picture loading " + module + " is of another build of picexe"},
    };
    std::string installedPlace;
    for (const auto& c : cases) {
        fs::remove(module);
        if (!c.file.empty()) fs::copy_file(c.file, module);
        const ShellRun make = runProgram(program, "make '" + path("in.png") + "' -o '" + path("OUT.EXE") + "'");
        EXPECT_EQ(make.status, 69) << c.what << ": " << make.text;
        EXPECT_EQ(std::count(make.text.begin(), make.text.end(), '\n'), 1) << c.what << ": " << make.text;
        for (const std::string& words : {"picexe make: picexe's " + c.says, std::string("; reinstall picexe")}) {
            EXPECT_NE(make.text.find(words), std::string::npos) << c.what << ": " << words << " in " << make.text;
        }
        const ShellRun sample = runProgram(program, "sample -o '" + path("out.jpg") + "'");
        EXPECT_EQ(sample.status, 69) << c.what << ": " << sample.text;
        // A batch ends once, before its first file, with the same status.
        const ShellRun batch =
            runProgram(program, "make '" + path("in.png") + "' '" + path("in.png") + "' -d '" + path("out") + "'");
        EXPECT_EQ(batch.status, 69) << c.what << ": " << batch.text;
        EXPECT_NE(batch.text.find(c.says), std::string::npos) << c.what << ": " << batch.text;
        EXPECT_EQ(batch.text.find(c.says), batch.text.rfind(c.says)) << c.what << ": " << batch.text;
        EXPECT_TRUE(fs::is_empty(path("out"))) << c.what;
        fs::remove(path("out"));
        EXPECT_EQ(namesIn(dir_), (std::set<std::string>{"bin", "in.png"})) << c.what;
        if (c.file.empty()) {
            const size_t from = make.text.find(" or in ") + 7;
            installedPlace = make.text.substr(from, make.text.find(';', from) - from);
        }
    }
    fs::remove(module);
    ASSERT_FALSE(installedPlace.empty());
    fs::create_directories(installedPlace);
    fs::copy_file(fs::path(PicexeProcess::binary()).parent_path() / "picexe-images.so",
                  fs::path(installedPlace) / "picexe-images.so");
    const ShellRun make = runProgram(program, "make '" + path("in.png") + "' -o '" + path("OUT.EXE") + "'");
    EXPECT_EQ(make.status, 0) << make.text;
    EXPECT_TRUE(fs::exists(path("OUT.EXE")));
}

}  // namespace

// picexe run in DOSBox: no display is refused at once, --headless takes the
// screen and the keys, a run that would wait on is stopped at --timeout,
// and no way out leaves its folder behind.
class PicexeDosboxRun : public PicexeHabits {
protected:
    void SetUp() override {
        PicexeHabits::SetUp();
        if (std::system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dosbox here";
        std::vector<uint8_t> rgb(320 * 200 * 3);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i / 960 + (i % 3) * 70);
        ASSERT_TRUE(writeRgbPng(path("in.png"), 320, 200, rgb));
        const PicexeRun made = runPicexe({"make", path("in.png"), "-o", path("PIC.EXE")});
        ASSERT_EQ(made.status, 0) << made.err;
        if (made.err.find("without the DOS viewer") != std::string::npos) GTEST_SKIP() << "no DOS viewer in picexe";
        fs::create_directory(path("tmp"));
    }
    // TMPDIR, where run makes its folder.
    std::vector<std::string> environment(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> all = {"TMPDIR=" + path("tmp")};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    bool tmpEmpty() const { return fs::is_empty(path("tmp")); }
};

TEST_F(PicexeDosboxRun, WithoutADisplayFailsAtOnceAndHeadlessTakesTheScreenAndTheKeys) {
    const PicexeRun noDisplay = runPicexe({"run", path("PIC.EXE"), "--machine", "vga"},
                                            environment({"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}), 10);
    EXPECT_EQ(noDisplay.status, 69);
    EXPECT_NE(noDisplay.err.find("--headless"), std::string::npos) << noDisplay.err;

    const PicexeRun shot = runPicexe({"run", path("PIC.EXE"), "--machine", "vga", "--headless", "--keys", "esc",
                                        "--screenshot", path("shot.png"), "--exit-code"},
                                       environment({"DISPLAY="}), 90);
    EXPECT_EQ(shot.status, 27) << shot.err;
    ScreenImage screen;
    ASSERT_TRUE(readPng(path("shot.png"), screen, nullptr));
    // DOSBox's capture of mode 0x13, which it may draw with lines and
    // pixels doubled.
    EXPECT_TRUE((screen.width == 320 && screen.height == 200) || (screen.width == 640 && screen.height == 400))
        << screen.width << " x " << screen.height;
    EXPECT_NE(screen.pixels.front(), screen.pixels.back()) << "the picture, not an empty screen";
    EXPECT_TRUE(tmpEmpty());

    // No keys: the key wait gets Enter, and the run that went to its end is
    // done whatever key ended it. No machine: the one the picture is for.
    const PicexeRun enter = runPicexe({"run", path("PIC.EXE"), "--headless"}, environment(), 90);
    EXPECT_EQ(enter.status, 0) << enter.err;
    EXPECT_NE(enter.err.find("exit code 13"), std::string::npos) << enter.err;
    EXPECT_NE(enter.err.find("vgaonly machine"), std::string::npos) << enter.err;
    EXPECT_TRUE(tmpEmpty());
}

TEST_F(PicexeDosboxRun, AHeadlessRunStopsAtItsTimeoutAndOnASignalLeavingNothing) {
    // /W99 waits 99 seconds and takes no key; the picture on screen when
    // the timeout ends the run is the screenshot.
    const PicexeRun stopped = runPicexe({"run", path("PIC.EXE"), "--machine", "vga", "--headless", "--timeout", "10",
                                         "--screenshot", path("stopped.png"), "--", "/W99"},
                                        environment(), 60);
    EXPECT_FALSE(stopped.timedOut);
    EXPECT_EQ(stopped.status, 75) << stopped.err;
    EXPECT_NE(stopped.err.find("--timeout"), std::string::npos) << stopped.err;
    ScreenImage screen;
    ASSERT_TRUE(readPng(path("stopped.png"), screen, nullptr)) << stopped.err;
    EXPECT_NE(screen.pixels.front(), screen.pixels.back()) << "the picture, not an empty screen";
    EXPECT_TRUE(tmpEmpty());

    PicexeProcess process;
    process.start({"run", path("PIC.EXE"), "--machine", "vga", "--headless", "--", "/W99"}, -1, -1, environment());
    for (int tries = 0; tries < 400 && tmpEmpty(); ++tries) usleep(10000);
    sleep(2);  // DOSBox and Xvfb under way
    process.sendSignal(SIGTERM);
    const PicexeRun interrupted = process.wait(30);
    EXPECT_EQ(interrupted.signal, SIGTERM) << interrupted.err;
    EXPECT_TRUE(tmpEmpty());
}
