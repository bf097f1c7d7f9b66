// picexe show as its users run it: the viewer's text and exit code pass
// through, the summary, the screens and the fade frames are written, and
// bad options or files end with one line and a documented status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/pictures.h"
#include "tests/support/scratch_dir.h"
#include "tools/lib/screen_png.h"

namespace fs = std::filesystem;

namespace {

class PicexeShow : public ScratchDirTest {
protected:
    PicexeShow() : ScratchDirTest("picexe_show_") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        picexe_ = fs::read_symlink("/proc/self/exe").parent_path() / "picexe";
        ASSERT_TRUE(fs::exists(picexe_));
    }

    fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // Runs picexe with the arguments (a shell word list); returns its status.
    int run(const std::string& arguments) {
        std::string command = picexe_.string() + " show " + arguments + " >" + (dir_ / "out").string() + " 2>" +
                              (dir_ / "err").string();
        int status = system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string text(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path picexe_;
};

// A run that showed the picture is done, whatever key ended it; one where
// the viewer refused the card is bad data; --exit-code makes the viewer's own
// exit code the status, and --json holds it always.
TEST_F(PicexeShow, PassesTheViewersTextAndExitCodeThrough) {
    fs::path file = write("P.EXE", buildPictureFile(patternPicture(64, 8, 8)));
    EXPECT_EQ(run(file.string() + " --args ' /VER'"), 0);
    EXPECT_EQ(text("out").substr(0, 45), "This is a self executing picture created by P");
    const struct {
        const char* arguments;
        int exitCode;
        int status;
    } cases[] = {
        {" --keys esc", 27, 0},
        {" --card none", 1, 65},
        {" --args ' /EGA'", 2, 65},
        {"", 13, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run(file.string() + c.arguments + " --json " + (dir_ / "run.json").string()), c.status);
        EXPECT_EQ(nlohmann::json::parse(text("run.json"))["exitCode"], c.exitCode);
        EXPECT_EQ(run(file.string() + c.arguments + " --exit-code"), c.exitCode);
    }
    run(file.string() + " --card none");
    EXPECT_EQ(text("out").substr(0, 28), "No graphics card available\r\n");
}

TEST_F(PicexeShow, WritesTheSummaryAndTheScreen) {
    fs::path file = write("P.EXE", buildPictureFile(patternPicture(320, 200, 8)));
    std::string json = (dir_ / "run.json").string(), png = (dir_ / "screen.png").string();
    ASSERT_EQ(run(file.string() + " --args ' /W02 /KEY' --keys 'x@10' --json " + json + " --screen " + png +
                  " --exit-code"),
              'x');
    nlohmann::json summary = nlohmann::json::parse(text("run.json"));
    EXPECT_EQ(summary["exitCode"], 'x');
    EXPECT_EQ(summary["adapter"], "vga");
    EXPECT_EQ(summary["modeAtDisplayEnd"], 0x13);
    EXPECT_EQ(summary["modeAtExit"], 3);
    EXPECT_EQ(summary["ticksWaited"], 10);
    EXPECT_EQ(summary["keyEndedWait"], true);
    EXPECT_EQ(summary["keysLeft"], 1);
    EXPECT_EQ(summary["tickVectorRestored"], true);
    ScreenImage screen;
    std::string error;
    ASSERT_TRUE(readPng(png, screen, &error)) << error;
    EXPECT_EQ(screen.width, 320);
    EXPECT_EQ(screen.height, 200);
    EXPECT_EQ(screen.aspectX * 6, screen.aspectY * 5);  // pixels 5 wide to 6 high
}

TEST_F(PicexeShow, WritesEveryNthFadeStep) {
    fs::path file = write("P.EXE", buildPictureFile(patternPicture(64, 8, 8)));
    ASSERT_EQ(run(file.string() + " --args ' /FAD /W00' --frames " + (dir_ / "frames").string() +
                  " --frames-every 64"),
              0);
    // One load at the mode set, 256 steps in, 256 out: 513 uploads, every 64th kept.
    int frames = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "frames")) frames += entry.path().extension() == ".png";
    EXPECT_EQ(frames, 9);
    ScreenImage first;
    ASSERT_TRUE(readPng((dir_ / "frames" / "frame-0000.png").string(), first, nullptr));
    EXPECT_TRUE(std::all_of(first.pixels.begin(), first.pixels.end(), [](uint32_t p) { return p == 0; }));
}

TEST_F(PicexeShow, BadInputEndsWithOneLineAndItsStatus) {
    fs::path file = write("P.EXE", buildPictureFile(patternPicture(64, 8, 8)));
    fs::path junk = write("JUNK.EXE", std::vector<uint8_t>{'n', 'o', 't'});
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {(dir_ / "missing.exe").string(), 66},
        {junk.string(), 65},
        {file.string() + " --card pcjr", 64},
        {file.string() + " --keys 'esc@x'", 64},
        {file.string() + " --no-such-option", 64},
        {file.string() + " --args ' /EGA' --screen " + (dir_ / "s.png").string(), 65},
        {file.string() + " --args ' /W00' --screen /nonexistent/dir/s.png", 73},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run(c.arguments), c.status);
        std::string err = text("err");
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "s.png"));
}

}  // namespace
