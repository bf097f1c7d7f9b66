// What picexe reads, as users give it: batches of one kind loaded at once,
// batches of damaged files each refused for its own reason, devices and
// FIFOs read within a bound, and standard input for show as for info.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/image_writer.h"
#include "tests/support/picexe_process.h"
#include "tests/support/scratch_dir.h"
#include "tools/lib/picture_file.h"

namespace fs = std::filesystem;

namespace {

// Runs picexe as a child process on files made in a scratch folder and judges it by its exit
// status, its standard error and what it writes. Most tests set a reference run beside the runs
// under test: a damaged file alone against the same file in a batch, a named file against a FIFO
// and standard input, or a command that loads the image library against those that must not.
// Inputs are made afresh in each test, so no test depends on another.
class PicexeInput : public ScratchDirTest {
protected:
    PicexeInput() : ScratchDirTest("picexe_input_") {}
};

// The lines of `err` that name a file, by the file's name.
std::map<std::string, std::string> reasonsByFile(const std::string& err, const std::vector<std::string>& files) {
    std::map<std::string, std::string> reasons;
    for (const std::string& line : linesOf(err)) {
        for (const std::string& file : files) {
            // The closing ": " keeps a path from matching a longer one that begins with it. The
            // line "picexe make: /t/a.png: cut short" gives the reason "cut short" for /t/a.png; a
            // later line for the same file replaces it, and a file without a line gets no entry.
            const std::string named = "picexe make: " + file + ": ";
            if (line.compare(0, named.size(), named) == 0) reasons[file] = line.substr(named.size());
        }
    }
    return reasons;
}

TEST_F(PicexeInput, ABatchOfHeifPicturesLoadsThemAllAtOnce) {
    std::vector<std::string> args = {"make"};
    for (int i = 0; i < 8; ++i) {
        const std::string name = path("copy" + std::to_string(i) + ".heic");
        ASSERT_TRUE(writeTestImage(name, twoColourImage(48, 32, 0x2060A0, 0xE0C040)));
        args.push_back(name);
    }
    // Eight pictures with -j8 leave room for every one to be loaded at the same time.
    args.insert(args.end(), {"-d", path("out"), "-j8", "-q"});
    const PicexeRun run = runPicexe(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(namesIn(path("out")).size(), 8u) << run.err;
}

TEST_F(PicexeInput, DamagedFilesInABatchEachFailForTheirOwnReason) {
    const std::vector<std::string> files =
        writeCutTestImages(dir_.string(), twoColourImage(64, 64, 0x2060A0, 0xE0C040));
    ASSERT_FALSE(files.empty());
    std::map<std::string, std::string> alone;
    for (const std::string& file : files) {
        const PicexeRun run = runPicexe({"make", file, "-o", path("alone.exe")});
        ASSERT_EQ(run.status, 65) << run.err;
        // A file that got no line is stored here with an empty reason, while the batch's map would
        // lack it, so the comparison below fails rather than passing in silence.
        alone[file] = reasonsByFile(run.err, files)[file];
    }
    // How parallel loads interleave can differ from run to run, so the batch is repeated; each
    // round must give the same reasons.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> args = {"make"};
        args.insert(args.end(), files.begin(), files.end());
        args.insert(args.end(), {"-d", path("out"), "-j8"});
        const PicexeRun run = runPicexe(args);
        // The batch as a whole ends with 1, unlike the 65 of a single damaged file.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(reasonsByFile(run.err, files), alone) << run.err;
    }
}

TEST_F(PicexeInput, DevicesAndFifosAreReadWithinABound) {
    // A gigabyte that takes no room on the disk.
    std::ofstream(path("sparse.EXE")).close();
    // truncate creates no file, so the empty one has to exist first.
    ASSERT_EQ(truncate(path("sparse.EXE").c_str(), 1ll << 30), 0);
    const struct {
        std::vector<std::string> args;
        const char* words;
    } cases[] = {
        {{"info", "/dev/zero"}, "more bytes than a DOS executable header can describe"},
        {{"extract", "/dev/zero", "-o", path("out.png")}, "more bytes than a DOS executable header can describe"},
        {{"show", "/dev/zero"}, "more bytes than a DOS executable header can describe"},
        {{"show", path("sparse.EXE")}, "more than a DOS executable header can describe"},
        {{"make", "/dev/zero", "-o", path("out.exe")}, "not a picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // /dev/zero has no end: a command that read on to one would still be running at this limit
        // and be reported as timed out.
        const PicexeRun run = runPicexe(c.args, {}, 20);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 65) << run.err;
        EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    }
}

TEST_F(PicexeInput, ShowReadsStandardInputAsInfoDoes) {
    ASSERT_TRUE(writeTestImage(path("in.png"), twoColourImage(64, 40, 0x2060A0, 0xE0C040)));
    ASSERT_EQ(runPicexe({"make", path("in.png"), "-o", path("in.exe")}).status, 0);
    // This run's status and JSON are the reference for the two below; the status itself isn't
    // required to be 0.
    const PicexeRun fromFile = runPicexe({"show", path("in.exe"), "--json", path("file.json")});
    ASSERT_TRUE(fs::exists(path("file.json"))) << fromFile.err;
    // Through a FIFO, as a pipe gives it.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    PicexeProcess process;
    // The reader starts first, because opening a FIFO for writing blocks until someone opens it
    // for reading.
    process.start({"show", path("fifo"), "--json", path("fifo.json")});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readFileBytes(path("in.exe"), bytes, nullptr));
    {
        // The inner scope closes the FIFO before the wait; without that the reader would never see
        // the end of the file, and both sides would hang.
        std::ofstream fifo(path("fifo"), std::ios::binary);
        fifo.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    EXPECT_EQ(process.wait().status, fromFile.status);
    const int input = open(path("in.exe").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    PicexeProcess piped;
    piped.start({"show", "-", "--json", path("stdin.json")}, -1, input);
    close(input);
    const PicexeRun fromStdin = piped.wait();
    EXPECT_EQ(fromStdin.status, fromFile.status) << fromStdin.err;
    std::vector<uint8_t> a, b, c;
    ASSERT_TRUE(readFileBytes(path("file.json"), a, nullptr));
    ASSERT_TRUE(readFileBytes(path("fifo.json"), b, nullptr));
    ASSERT_TRUE(readFileBytes(path("stdin.json"), c, nullptr));
    // Byte for byte equal, so nothing in the JSON may depend on the name or the kind of the input.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

TEST_F(PicexeInput, CommandsThatReadNoPictureStartWithoutTheImageLibrary) {
    ASSERT_TRUE(writeTestImage(path("in.png"), twoColourImage(64, 40, 0x2060A0, 0xE0C040)));
    // The dynamic loader names each library it loads.
    const std::vector<std::string> trace = {"LD_DEBUG=libs"};
    const PicexeRun make = runPicexe({"make", path("in.png"), "-o", path("in.exe")}, trace);
    ASSERT_EQ(make.status, 0) << make.err;
    // The control: the trace does show the library when a picture is read, which gives its absence
    // below a meaning.
    EXPECT_NE(make.err.find("libvips.so"), std::string::npos);
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"--version"}},
        {{"info", path("in.exe")}},
        {{"extract", path("in.exe"), "-o", path("out.png")}},
        {{"restub", path("in.exe"), "-o", path("re.exe")}},
        {{"show", path("in.exe")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const PicexeRun run = runPicexe(c.args, trace);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.err.find("libvips.so"), std::string::npos);
        // Without this an empty standard error, from a trace that never ran, would pass the check
        // above.
        EXPECT_NE(run.err.find("calling init"), std::string::npos) << "no trace";
    }
}

}  // namespace
