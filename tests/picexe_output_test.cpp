// Where picexe's outputs go: a new or existing file gets the bytes by a
// rename once they are on the disk, a write-protected one only with
// --force, a new one the umask's mode; a symlink keeps leading where it led,
// a FIFO or a stream is written through and stays what it was, a terminal
// is refused, and an interrupted command leaves no temporary file or folder
// and no half-written output.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/picexe_process.h"
#include "tests/support/pictures.h"
#include "tests/support/png_writer.h"
#include "tests/support/scratch_dir.h"
#include "tools/lib/interrupt_cleanup.h"
#include "tools/lib/output_file.h"
#include "tools/lib/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class PicexeOutput : public ScratchDirTest {
protected:
    PicexeOutput() : ScratchDirTest("picexe_output_") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        std::vector<uint8_t> rgb(40 * 30 * 3);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 120);
        ASSERT_TRUE(writeRgbPng(path("in.png"), 40, 30, rgb));
        const PicexeRun made = runPicexe({"make", path("in.png"), "-o", path("ref.exe")});
        ASSERT_EQ(made.status, 0) << made.err;
        reference_ = readText(path("ref.exe"));
        ASSERT_GT(reference_.size(), 512u);
    }

    // Names in the folder that a write left over: its temporary files.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp") != std::string::npos) names.push_back(name);
        }
        return names;
    }
    std::set<std::string> files() const { return namesIn(dir_); }

    std::string reference_;
};

mode_t modeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(PicexeOutput, FilesAndSymlinksGetTheBytesByARenameAndKeepWhatTheyAre) {
    const mode_t mask = umask(022);
    umask(mask);

    // A new name; an existing file whose permissions stay.
    ASSERT_EQ(runPicexe({"make", path("in.png"), "-o", path("new.exe")}).status, 0);
    EXPECT_TRUE(readText(path("new.exe")) == reference_);
    EXPECT_EQ(modeOf(path("new.exe")), 0666 & ~mask);
    writeText(path("private.exe"), "old");
    ASSERT_EQ(chmod(path("private.exe").c_str(), 0600), 0);
    ASSERT_EQ(runPicexe({"make", path("in.png"), "-o", path("private.exe")}).status, 0);
    EXPECT_TRUE(readText(path("private.exe")) == reference_);
    EXPECT_EQ(modeOf(path("private.exe")), 0600u);

    // A relative symlink into a subfolder, and one whose file is not there
    // yet: the links stay, the files they name get the picture.
    fs::create_directory(path("sub"));
    writeText(path("sub/target.exe"), "old");
    fs::create_symlink("sub/target.exe", path("link.exe"));
    fs::create_symlink("sub/later.exe", path("dangling.exe"));
    for (const char* name : {"link.exe", "dangling.exe"}) {
        SCOPED_TRACE(name);
        const PicexeRun run = runPicexe({"make", path("in.png"), "-o", path(name)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(path(name)));
    }
    EXPECT_TRUE(readText(path("sub/target.exe")) == reference_);
    EXPECT_TRUE(readText(path("sub/later.exe")) == reference_);
    EXPECT_EQ(std::distance(fs::directory_iterator(path("sub")), fs::directory_iterator()), 2);

    // A name as long as a folder entry may be: the temporary file beside it
    // has a name that fits too.
    const std::string longest = std::string(NAME_MAX - 4, 'p') + ".exe";
    const PicexeRun run = runPicexe({"make", path("in.png"), "-o", path(longest)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readText(path(longest)) == reference_);
    EXPECT_TRUE(leftovers().empty());
}

// A rename needs only the folder's permission; a write-protected file (as
// cp would find it, or 0444 for anyone) is refused unless --force, and kept
// as it was.
TEST_F(PicexeOutput, WriteProtectedOutputsAreKeptUnlessForced) {
    const std::string input = path("in.png");
    const std::string picture = path("ref.exe");
    const struct {
        const char* name;
        std::vector<std::string> args;  // the output follows
    } cases[] = {
        {"make.exe", {"make", input, "-o"}},
        {"extract.png", {"extract", picture, "-o"}},
        {"restub.exe", {"restub", picture, "-o"}},
        {"sample.png", {"sample", "--width", "8", "--height", "8", "-o"}},
        {"sample.jpg", {"sample", "--width", "8", "--height", "8", "-o"}},
        {"show.png", {"show", picture, "-o"}},
        {"link.exe", {"make", input, "-o"}},  // a symlink to a write-protected file
    };
    fs::create_directory(path("sub"));
    writeText(path("sub/target.exe"), "old");
    ASSERT_EQ(chmod(path("sub/target.exe").c_str(), 0444), 0);
    fs::create_symlink("sub/target.exe", path("link.exe"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = path(c.name);
        if (!fs::is_symlink(output)) {
            writeText(output, "old");
            ASSERT_EQ(chmod(output.c_str(), 0444), 0);
        }
        std::vector<std::string> args = c.args;
        args.push_back(output);
        const PicexeRun refused = runPicexe(args);
        EXPECT_EQ(refused.status, 73) << refused.err;
        EXPECT_NE(refused.err.find("write-protected"), std::string::npos) << refused.err;
        EXPECT_EQ(readText(output), "old");
        args.push_back("--force");
        const PicexeRun forced = runPicexe(args);
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_GT(readText(output).size(), 3u);
        EXPECT_EQ(modeOf(output), 0444u) << "the file keeps its permissions";
    }
    EXPECT_TRUE(fs::is_symlink(path("link.exe")));
    EXPECT_TRUE(leftovers().empty());
}

// A name picexe chose itself (make without -o) is taken only while it is
// free: a file that appears under it while the picture is made stays, and
// the make fails.
TEST_F(PicexeOutput, AChosenNameTakenMeanwhileKeepsItsFile) {
    OutputFile output;
    std::string error;
    ASSERT_TRUE(output.open(path("PIC.EXE"), &error, Replace::nothing)) << error;
    writeText(path("PIC.EXE"), "theirs");
    EXPECT_FALSE(output.commit({1, 2, 3}, &error));
    EXPECT_NE(error.find("exists already"), std::string::npos) << error;
    EXPECT_EQ(readText(path("PIC.EXE")), "theirs");
    EXPECT_TRUE(leftovers().empty());
}

// A new file's mode is 0666 less the umask picexe was started with.
TEST_F(PicexeOutput, ANewFileTakesTheUmask) {
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        const mode_t old = umask(mask);
        const std::string output = path("new" + std::to_string(mask) + ".exe");
        const PicexeRun run = runPicexe({"make", path("in.png"), "-o", output});
        umask(old);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(modeOf(output), 0666 & ~mask) << std::oct << mask;
    }
}

TEST_F(PicexeOutput, FifosAndStreamsAreWrittenThroughAndTerminalsRefused) {
    // A FIFO stays a FIFO, and its reader gets the picture.
    ASSERT_EQ(mkfifo(path("pipe.exe").c_str(), 0644), 0);
    std::string fromFifo;
    std::thread reader([&] { fromFifo = readText(path("pipe.exe")); });
    const PicexeRun toFifo = runPicexe({"make", path("in.png"), "-o", path("pipe.exe")});
    reader.join();
    EXPECT_EQ(toFifo.status, 0) << toFifo.err;
    EXPECT_TRUE(fromFifo == reference_);
    EXPECT_TRUE(fs::is_fifo(path("pipe.exe")));

    // "-" and /dev/stdout: the bytes on standard output, the summary on
    // standard error.
    const PicexeRun dash = runPicexe({"make", path("in.png"), "-o", "-"});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_TRUE(dash.out == reference_);
    EXPECT_NE(dash.err.find("bytes"), std::string::npos) << dash.err;

    // /dev/stdout open for appending onto a file: appended to, not replaced.
    writeText(path("log.bin"), "head");
    const int appending = open(path("log.bin").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appending, 0);
    struct stat before, after;
    ASSERT_EQ(fstat(appending, &before), 0);
    PicexeProcess devStdout;
    devStdout.start({"make", path("in.png"), "-o", "/dev/stdout"}, appending);
    close(appending);
    EXPECT_EQ(devStdout.wait().status, 0);
    ASSERT_EQ(stat(path("log.bin").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(readText(path("log.bin")) == "head" + reference_);

    // extract writes its PNG through the same path, here from a picture on
    // standard input.
    const int picture = open(path("ref.exe").c_str(), O_RDONLY);
    ASSERT_GE(picture, 0);
    PicexeProcess fromStdin;
    fromStdin.start({"extract", "-", "-o", "-"}, -1, picture);
    close(picture);
    const PicexeRun png = fromStdin.wait();
    EXPECT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.out.substr(1, 3), "PNG");

    // A terminal on standard output, or named: refused before any work.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string terminal = ttyname(slave);
    for (const std::string& output : {std::string("-"), std::string("/dev/stdout"), terminal}) {
        SCOPED_TRACE(output);
        PicexeProcess process;
        process.start({"make", path("in.png"), "-o", output}, slave);
        const PicexeRun refused = process.wait();
        EXPECT_EQ(refused.status, 73);
        EXPECT_NE(refused.err.find("terminal"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.rfind("picexe make: ", 0), 0u) << refused.err;
    }
    close(slave);
    close(master);
    EXPECT_TRUE(leftovers().empty());
}

// The command below reads its input from a FIFO that the test holds open
// and never writes: it is stopped while it waits there, its output's
// temporary file already made.
TEST_F(PicexeOutput, InterruptedCommandsLeaveNoTemporaryFileAndTheOldOutputAsItWas) {
    ASSERT_EQ(mkfifo(path("slow.exe").c_str(), 0644), 0);
    const int holder = open(path("slow.exe").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    fs::remove(path("ref.exe"));
    writeText(path("old.exe"), "old");
    const std::set<std::string> before = files();
    for (const char* command : {"restub", "extract"}) {
        for (int number : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(command) + " " + strsignal(number));
            PicexeProcess process;
            process.start({command, path("slow.exe"), "-o", path("old.exe")});
            bool waiting = false;
            for (int tries = 0; tries < 2000 && !waiting; ++tries) {
                waiting = !leftovers().empty();
                if (!waiting) usleep(5000);
            }
            ASSERT_TRUE(waiting) << "no temporary file appeared";
            process.sendSignal(number);
            const PicexeRun run = process.wait(20);
            EXPECT_FALSE(run.timedOut);
            EXPECT_EQ(run.signal, number) << run.err;
            EXPECT_EQ(files(), before);
            EXPECT_EQ(readText(path("old.exe")), "old");
        }
    }
    close(holder);
}

// removeTree (the end of a run's scratch folder, and the signal handler)
// takes away what it can and ends, also when something below cannot go:
// here a chain of folders deeper than it descends. It runs in a child
// process that an alarm ends, so that a removal that never ends fails the
// test instead of stalling it.
TEST(RemoveTree, RemovesWhatItCanWithoutFollowingLinksAndEnds) {
    const fs::path dir = testScratchDir("remove_tree_");
    const fs::path tree = dir / "tree";
    fs::path deep = tree / "deep";
    for (int level = 0; level < 40; ++level) deep /= "d";
    fs::create_directories(deep);
    fs::create_directories(tree / "some" / "more");
    writeText(tree / "some" / "more" / "file", "x");
    writeText(tree / "file", "x");
    writeText(dir / "kept", "x");
    fs::create_symlink(dir / "kept", tree / "link");
    fs::create_directory_symlink(dir, tree / "folder-link");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        removeTree(tree.string());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "removeTree did not end";
    EXPECT_EQ(namesIn(tree), std::set<std::string>{"deep"});
    EXPECT_EQ(readText(dir / "kept"), "x");

    fs::remove_all(dir);
}

// A signal that another thread takes while OutputFile::open makes its
// temporary file. mkostemp of this test program is the C library's, then,
// when the test asks, a SIGTERM to the whole process while the calling
// thread still blocks it, and a pause: the main thread takes the signal
// while the new file waits to be registered for removal. The file must go
// all the same, and the process end by the signal.
std::atomic<bool> signalAfterTemporaryFile{false};
// The same for the folder of a ScratchFolder, made by mkdtemp.
std::atomic<bool> signalAfterTemporaryFolder{false};

// What fsync was asked to flush, for the test that the bytes reach the disk
// before the name leads to them.
std::atomic<bool> recordFsync{false};
std::string fsyncedFile;
bool targetExistedAtFsync = true;
std::string fsyncTarget;

}  // namespace

extern "C" char* mkdtemp(char* pattern) {
    using Real = char* (*)(char*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkdtemp"));
    char* made = real(pattern);
    if (signalAfterTemporaryFolder.exchange(false)) {
        kill(getpid(), SIGTERM);
        usleep(200000);
    }
    return made;
}

extern "C" int mkostemp(char* pattern, int flags) {
    using Real = int (*)(char*, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkostemp"));
    const int fd = real(pattern, flags);
    if (signalAfterTemporaryFile.exchange(false)) {
        kill(getpid(), SIGTERM);
        usleep(200000);
    }
    return fd;
}

extern "C" int fsync(int fd) {
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
    if (recordFsync) {
        char name[PATH_MAX] = {};
        const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name - 1);
        fsyncedFile = length > 0 ? std::string(name, size_t(length)) : "";
        targetExistedAtFsync = access(fsyncTarget.c_str(), F_OK) == 0;
    }
    return real(fd);
}

namespace {

TEST(OutputFileDurability, TheBytesAreFlushedBeforeTheRename) {
    const fs::path dir = testScratchDir("output_file_fsync_");
    fsyncTarget = (dir / "out.exe").string();
    recordFsync = true;
    std::string error;
    const bool written = writeOutputFile(fsyncTarget, {1, 2, 3}, &error);
    recordFsync = false;
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(fsyncedFile.rfind(fsyncTarget + ".tmp", 0), 0u) << "flushed: " << fsyncedFile;
    EXPECT_FALSE(targetExistedAtFsync);
    EXPECT_EQ(readText(fsyncTarget), std::string("\1\2\3"));
    fs::remove_all(dir);
}


// Runs `work` in a second thread of a child process with the interrupt
// cleanup installed; the interposed call that `work` reaches raises SIGTERM
// in the main thread. The child must end by the signal with `dir` empty:
// `work` itself never ends, so only the signal's cleanup may remove what it
// made.
void expectTheSignalLeavesNothing(const fs::path& dir, const std::function<void()>& work) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        installInterruptCleanup();
        std::thread worker([&] {
            work();
            for (;;) pause();
        });
        worker.join();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_TRUE(namesIn(dir).empty()) << *namesIn(dir).begin();
    fs::remove_all(dir);
}

TEST(OutputFileInterrupted, ASignalInAnotherThreadWhileTheTemporaryIsMadeStillRemovesIt) {
    const fs::path dir = testScratchDir("output_file_signal_");
    const std::string target = (dir / "out.exe").string();
    expectTheSignalLeavesNothing(dir, [&] {
        static OutputFile output;  // stays open
        std::string error;
        signalAfterTemporaryFile = true;
        output.open(target, &error);
    });
}

TEST(ScratchFolderInterrupted, ASignalInAnotherThreadWhileTheFolderIsMadeStillRemovesIt) {
    const fs::path dir = testScratchDir("scratch_folder_signal_");
    expectTheSignalLeavesNothing(dir, [&] {
        setenv("TMPDIR", dir.c_str(), 1);
        signalAfterTemporaryFolder = true;
        static ScratchFolder scratch("scratch-");  // stays made
    });
}

}  // namespace
