// picexe make as users run it on the pictures they have: each target's
// screen, depth and placement, the warnings for what a card would refuse or
// show otherwise, standard input, --json, and the options that need a screen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/image_writer.h"
#include "tests/support/picexe_process.h"
#include "tests/support/scratch_dir.h"
#include "tools/lib/picture_file.h"

namespace fs = std::filesystem;

namespace {

class PicexeMake : public ScratchDirTest {
protected:
    PicexeMake() : ScratchDirTest("picexe_make_test_") {}
};

// The warning lines of a run, without the one of a picexe built without the
// DOS viewer.
std::vector<std::string> warnings(const std::string& err) {
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(err)) {
        if (line.find("warning:") != std::string::npos && line.find("without the DOS viewer") == std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST_F(PicexeMake, EachTargetMakesItsScreenWithThePictureCentredInItsOwnShape) {
    // A square photograph keeps its shape on every card: on CGA's 640 x 200,
    // whose pixels are 12 high to 5 wide, it is 480 x 200.
    ASSERT_TRUE(writeTestImage(path("square.jpg"), twoColourImage(600, 600, 0x2060A0, 0xE0C040)));
    ASSERT_TRUE(writeTestImage(path("four-three.jpg"), twoColourImage(800, 600, 0x2060A0, 0xE0C040)));
    struct Case {
        const char* target;
        int width, height, bits;
        bool egaColours;
        int squareWidth;  // the square picture's width, centred
    } cases[] = {
        {"cga", 640, 200, 1, false, 480},   {"hercules", 720, 348, 1, false, 540},
        {"ega", 640, 350, 4, true, 480},    {"vga16", 640, 480, 4, false, 480},
        {"vga", 320, 200, 8, false, 240},   {"svga", 640, 480, 8, false, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        for (const char* input : {"square.jpg", "four-three.jpg"}) {
            SCOPED_TRACE(input);
            const PicexeRun run = runPicexe({"make", path(input), "-o", path("out.exe"), "--target", c.target, "--json"});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(warnings(run.err).empty()) << run.err;
            const nlohmann::json made = nlohmann::json::parse(run.out);
            EXPECT_EQ(made["width"], c.width);
            EXPECT_EQ(made["height"], c.height);
            EXPECT_EQ(made["bitsPerPixel"], c.bits);
            EXPECT_EQ(made["target"], c.target);
            const bool square = std::string(input) == "square.jpg";
            const int pictureWidth = square ? c.squareWidth : c.width;
            EXPECT_EQ(made["picture"]["width"], pictureWidth);
            EXPECT_EQ(made["picture"]["height"], c.height);
            EXPECT_EQ(made["picture"]["left"], (c.width - pictureWidth) / 2);

            std::vector<uint8_t> bytes;
            PictureFile file;
            ASSERT_TRUE(readFileBytes(path("out.exe"), bytes, nullptr));
            ASSERT_TRUE(parsePictureFile(bytes, file, nullptr));
            EXPECT_EQ(made["bytes"], bytes.size());
            EXPECT_EQ(file.header.width, c.width);
            EXPECT_EQ(file.header.bitsPerPixel, c.bits);
            if (c.egaColours) {
                for (int i = 0; i < 48; ++i) {
                    const uint8_t v = file.palette[size_t(i)];
                    EXPECT_TRUE(v == 0 || v == 0x55 || v == 0xAA || v == 0xFF) << int(v);
                }
            }
            if (square && c.bits > 1) {
                // The black surround is entry 0.
                EXPECT_EQ(file.palette[0] | file.palette[1] | file.palette[2], 0);
            }
        }
    }
}

// What each target makes, picexe show puts on the card it is made for
// when no card is named, and says so.
TEST_F(PicexeMake, ShowPutsEachTargetsPictureOnItsOwnCard) {
    ASSERT_TRUE(writeTestImage(path("in.png"), twoColourImage(160, 120, 0x2060A0, 0xE0C040)));
    const struct {
        std::vector<std::string> made;
        const char* card;
        const char* mode;
    } cases[] = {
        {{"--target", "cga"}, "cga", "mode 0x06 (640 x 200)"},
        {{"--target", "hercules"}, "hercules", "(720 x 348)"},
        {{"--target", "ega"}, "ega", "mode 0x10 (640 x 350)"},
        {{"--fit", "ega", "--bits", "4", "--place", "center"}, "vga", "mode 0x12 (640 x 480)"},  // not the EGA's colours
        {{"--target", "vga16"}, "vga", "mode 0x12 (640 x 480)"},
        {{"--target", "vga"}, "vga", "mode 0x13 (320 x 200)"},
        {{"--target", "svga"}, "vesa", "mode 0x101 (640 x 480)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made[1]);
        std::vector<std::string> args = {"make", path("in.png"), "-o", path("out.exe"), "--force", "-q"};
        args.insert(args.end(), c.made.begin(), c.made.end());
        ASSERT_EQ(runPicexe(args).status, 0);
        const PicexeRun shown = runPicexe({"show", path("out.exe"), "--keys", "esc"});
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.out.find("on the " + std::string(c.card) + " card (the card a "), std::string::npos)
            << shown.out;
        EXPECT_NE(shown.out.find(c.mode), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("picture shown"), std::string::npos) << shown.out;
    }
}

TEST_F(PicexeMake, PlacementAndCropOnAScreen) {
    ASSERT_TRUE(writeTestImage(path("wide.png"), twoColourImage(1200, 300, 0x2060A0, 0xE0C040)));
    struct Case {
        std::vector<std::string> options;
        int width, height, left, top, pictureWidth, pictureHeight;
    } cases[] = {
        {{"--target", "svga"}, 640, 480, 0, 160, 640, 160},
        {{"--target", "svga", "--place", "top-left"}, 640, 480, 0, 0, 640, 160},
        {{"--target", "svga", "--crop"}, 640, 480, 0, 0, 640, 480},
        {{"--fit", "svga"}, 640, 160, 0, 0, 640, 160},  // as before: not padded
        {{"--fit", "svga", "--place", "center"}, 640, 480, 0, 160, 640, 160},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"make", path("wide.png"), "-o", path("out.exe"), "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.options.back());
        const PicexeRun run = runPicexe(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json made = nlohmann::json::parse(run.out);
        EXPECT_EQ(made["width"], c.width);
        EXPECT_EQ(made["height"], c.height);
        EXPECT_EQ(made["picture"]["left"], c.left);
        EXPECT_EQ(made["picture"]["top"], c.top);
        EXPECT_EQ(made["picture"]["width"], c.pictureWidth);
        EXPECT_EQ(made["picture"]["height"], c.pictureHeight);
        EXPECT_GT(made["psnr"].get<double>(), 30.0);
    }
}

TEST_F(PicexeMake, CardsThatWouldRefuseOrChangeThePictureAreWarnedAbout) {
    ASSERT_TRUE(writeTestImage(path("in.png"), twoColourImage(64, 48, 0x2060A0, 0xE0C040)));
    struct Case {
        std::vector<std::string> options;
        const char* words;  // nullptr: no warning
    } cases[] = {
        {{"--target", "ega", "--bits", "8"}, "Inappropriate video card."},
        {{"--target", "cga", "--bits", "4"}, "Inappropriate video card."},
        {{"--fit", "hercules"}, "Inappropriate video card."},  // 8 bits by default
        {{"--fit", "ega", "--bits", "4"}, "graded"},
        {{"--target", "vga", "--bits", "4"}, "640 x 480 mode"},
        {{"--target", "vga16", "--bits", "8"}, "320 x 200 mode"},
        {{"--fit", "ega", "--bits", "4", "--ega"}, nullptr},
        {{"--target", "ega", "--bits", "2"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"make", path("in.png"), "-o", path("out.exe")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string name;
        for (const std::string& option : c.options) name += option + " ";
        SCOPED_TRACE(name);
        const PicexeRun run = runPicexe(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = warnings(run.err);
        if (!c.words) {
            EXPECT_TRUE(lines.empty()) << run.err;
        } else {
            ASSERT_EQ(lines.size(), 1u) << run.err;
            EXPECT_EQ(lines[0].rfind("picexe make: warning: ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find(c.words), std::string::npos) << lines[0];
        }
    }
}

TEST_F(PicexeMake, StandardInputIsReadAsAFileIsAndStandardOutputWritten) {
    ASSERT_TRUE(writeTestImage(path("in.jpg"), twoColourImage(300, 200, 0x2060A0, 0xE0C040)));
    const int input = open(path("in.jpg").c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    PicexeProcess process;
    process.start({"make", "-", "-o", path("from-stdin.exe"), "--target", "vga"}, -1, input);
    close(input);
    const PicexeRun piped = process.wait();
    ASSERT_EQ(piped.status, 0) << piped.err;
    ASSERT_EQ(runPicexe({"make", path("in.jpg"), "-o", path("from-file.exe"), "--target", "vga"}).status, 0);
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(readFileBytes(path("from-stdin.exe"), a, nullptr));
    ASSERT_TRUE(readFileBytes(path("from-file.exe"), b, nullptr));
    EXPECT_TRUE(a == b);

    // To standard output, with what was made on standard error.
    const int output = open(path("stream.exe").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(output, 0);
    PicexeProcess streamed;
    streamed.start({"make", path("in.jpg"), "-o", "-", "--target", "vga", "--json"}, output);
    close(output);
    const PicexeRun toStdout = streamed.wait();
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    std::vector<uint8_t> c;
    ASSERT_TRUE(readFileBytes(path("stream.exe"), c, nullptr));
    EXPECT_TRUE(c == b);
    const std::string json = toStdout.err.substr(toStdout.err.find('{'));
    EXPECT_EQ(nlohmann::json::parse(json)["bytes"], b.size()) << toStdout.err;

    const PicexeRun empty = runPicexe({"make", "-", "-o", path("empty.exe")});
    EXPECT_EQ(empty.status, 65);
    EXPECT_NE(empty.err.find("picexe make: standard input: standard input is empty"), std::string::npos)
        << empty.err;
    EXPECT_FALSE(fs::exists(path("empty.exe")));
}

TEST_F(PicexeMake, TheLibrarysWarningsAboutDamagedButReadableFilesComeOnlyWithVerbose) {
    ASSERT_TRUE(writeTestImage(path("whole.jpg"), twoColourImage(640, 480, 0x2060A0, 0xE0C040)));
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(readFileBytes(path("whole.jpg"), jpeg, nullptr));
    for (size_t i = jpeg.size() * 3 / 4; i < jpeg.size() * 3 / 4 + 40; ++i) jpeg[i] ^= 0x55;
    FILE* file = fopen(path("damaged.jpg").c_str(), "wb");
    ASSERT_TRUE(file);
    fwrite(jpeg.data(), 1, jpeg.size(), file);
    fclose(file);
    const PicexeRun quiet = runPicexe({"make", path("damaged.jpg"), "-o", path("out.exe")});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_TRUE(warnings(quiet.err).empty()) << quiet.err;
    const PicexeRun verbose = runPicexe({"make", path("damaged.jpg"), "-o", path("out.exe"), "-v"});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    const std::vector<std::string> lines = warnings(verbose.err);
    ASSERT_FALSE(lines.empty()) << verbose.err;
    EXPECT_EQ(lines[0].rfind("picexe make: warning: image library: ", 0), 0u) << lines[0];
}

TEST_F(PicexeMake, PlacementNeedsAScreenAndTargetsExcludeOtherSizes) {
    ASSERT_TRUE(writeTestImage(path("in.png"), twoColourImage(64, 48, 0x2060A0, 0xE0C040)));
    for (std::vector<std::string> options :
         {std::vector<std::string>{"--place", "center"}, {"--crop"}, {"--target", "vga", "--fit", "vga"},
          {"--target", "vga", "--resize", "10x10"}, {"--target", "mda"}, {"--target", "vga", "--place", "middle"}}) {
        std::vector<std::string> args = {"make", path("in.png"), "-o", path("out.exe")};
        args.insert(args.end(), options.begin(), options.end());
        SCOPED_TRACE(options[0] + " " + options.back());
        const PicexeRun run = runPicexe(args);
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_FALSE(fs::exists(path("out.exe")));
    }
}

}  // namespace
