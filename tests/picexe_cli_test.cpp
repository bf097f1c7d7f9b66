// picexe as its users run it: make and extract give back the picture, the
// coded lines keep the run-length rules, what the viewer cannot show is
// refused, bad input and unwritable output end with one line and a status
// and leave no file behind, and info, restub and run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/png_writer.h"
#include "tests/support/scratch_dir.h"
#include "tools/lib/image_load.h"
#include "tools/lib/picture_file.h"

namespace fs = std::filesystem;

namespace {

// What one run of picexe left behind, filled by run() and judged by expectFailure() or by the
// tests directly. The status stays -1 when the command did not end by exiting, so it can match no
// expected status.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string and no error, so a caller that needs the file
// to exist has to check that separately.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The conversion from char to uint8_t is modulo 256, so bytes from 0x80 up survive even where char
// is signed.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::string text = readText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Opening truncates, so a file of that name is replaced entirely; an empty vector gives a file of
// zero bytes, which the "empty" case of the bad pictures relies on.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class PicexeCli : public ScratchDirTest {
protected:
    PicexeCli() : ScratchDirTest("picexe_cli_test_") {}
    // /proc/self/exe links to the running test binary, so picexe is looked for beside it whatever
    // the current folder is. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ScratchDirTest::SetUp();
        picexe_ = fs::read_symlink("/proc/self/exe").parent_path() / "picexe";
        ASSERT_TRUE(fs::exists(picexe_)) << "build the picexe target first";
    }

    // Runs picexe with `args` (shell words), with `environment` before it.
    Outcome run(const std::string& args, const std::string& environment = "") const {
        // The environment words stand before the command and hold for this one process only.
        // Standard input is /dev/null, so a run can never wait for the terminal, and both output
        // streams go to files in the scratch folder to be read back afterwards.
        const std::string command = environment + " '" + picexe_.string() + "' " + args + " >'" + path(".out") +
                                    "' 2>'" + path(".err") + "' </dev/null";
        const int raw = std::system(command.c_str());
        Outcome outcome;
        // system() returns a wait status, not an exit code, and has to be unpacked before it can
        // be compared with 65 or 73.
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = readText(path(".out"));
        outcome.err = readText(path(".err"));
        // The two captures must go before the caller asks files(), or they would count as
        // something picexe left behind.
        fs::remove(path(".out"));
        fs::remove(path(".err"));
        return outcome;
    }

    // The names in the scratch folder, for "nothing was left behind".
    std::set<std::string> files() const { return namesIn(dir_); }

    // A full path, so picexe still starts when a test sets PATH to a folder that does not exist.
    fs::path picexe_;
};

// One line on standard error that names the command, and the status. (A
// picexe built without the DOS viewer warns about that first.)
void expectFailure(const Outcome& outcome, int status, const std::string& words) {
    std::string err = outcome.err;
    const std::string warning = "warning: picexe was built without the DOS viewer";
    // Drops the first line, where the warning stands. Without any line end find() gives npos, npos
    // + 1 wraps to 0, and nothing is erased.
    if (err.find(warning) != std::string::npos) err.erase(0, err.find('\n') + 1);
    EXPECT_EQ(outcome.status, status) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Searching backwards from position 0 can only match at the very start, so this asks for a
    // line that begins with the command's name.
    EXPECT_EQ(err.rfind("picexe", 0), 0u) << err;
    EXPECT_NE(err.find(words), std::string::npos) << "expected \"" << words << "\" in: " << err;
}

// --- Pictures that survive quantising unchanged -----------------------------

const uint8_t EGA_LEVELS[4] = {0x00, 0x55, 0xAA, 0xFF};

// Maps a palette number to a colour, a different one for each k below 2^bits, using only levels
// that a 6-bit DAC holds without rounding.
std::array<uint8_t, 3> exactColour(int k, int bits, bool ega) {
    if (bits == 1) return k ? std::array<uint8_t, 3>{255, 255, 255} : std::array<uint8_t, 3>{0, 0, 0};
    if (ega) {
        // 23 is odd, so 64 consecutive values of k give 64 different codes. The code holds two
        // bits each for red, green and blue: k = 0 gives 5, binary 00 01 01, which is the colour
        // 00 55 55.
        const int code = (k * 23 + 5) & 63;
        return {EGA_LEVELS[code >> 4], EGA_LEVELS[(code >> 2) & 3], EGA_LEVELS[code & 3]};
    }
    // Green holds the low six bits of k and blue the top two, so no two k from 0 to 255 share a
    // colour; red only adds variety. For k = 200 green is 8, red 7400 & 63 = 40 and blue 3, which
    // widen to A2 20 FF.
    const int r = (k * 37) & 63, g = k & 63;
    return {uint8_t(r << 2 | r >> 4), uint8_t(g << 2 | g >> 4), uint8_t((k >> 6) * 0x55)};
}

// At most 2^bits colours the DAC shows exactly, in runs longer than 63, in
// single pixels, and across a width that is no multiple of 8.
RgbImage exactPicture(int bits, bool ega, int width, int height) {
    const int colours = 1 << bits;
    RgbImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Even lines hold runs of 70 pixels, more than the 63 one run code can count. On odd
            // lines the number moves by 7 per pixel, never a multiple of a power of two, so no two
            // neighbours are alike.
            const int k = y % 2 == 0 ? (x / 70 + y) % colours : (x * 7 + y * 3) % colours;
            const auto colour = exactColour(k, bits, ega);
            image.rgb.insert(image.rgb.end(), colour.begin(), colour.end());
        }
    }
    return image;
}

// Walks run-length data strictly: every run stays inside its line or plane
// line, none is empty, and each line ends exactly where its code ends.
// Returns the number of single-pixel runs of values from 0xC0 up.
int checkRunLengthRules(const PictureFile& picture) {
    const PictureHeader& h = picture.header;
    // Depths of 2 to 4 bits are stored as one bit plane after another within each line; 1 and 8
    // bits have a single run of bytes per line.
    const bool planar = h.bitsPerPixel >= 2 && h.bitsPerPixel <= 4;
    const int planes = planar ? h.bitsPerPixel : 1;
    // A plane line takes one bit per pixel, rounded up to whole bytes: 150 pixels need (150 + 7) /
    // 8 = 19.
    const int length = planar ? (h.width + 7) / 8 : h.bytesPerLine;
    size_t at = 0;
    int highSingles = 0;
    for (int y = 0; y < h.height; ++y) {
        for (int plane = 0; plane < planes; ++plane) {
            int produced = 0;
            while (produced < length) {
                // An EXPECT does not leave the function, and an ASSERT cannot be used in one that
                // returns a value, so the next line returns by itself before reading past the
                // data.
                EXPECT_LT(at, picture.data.size()) << "line " << y;
                if (at >= picture.data.size()) return highSingles;
                const uint8_t code = picture.data[at++];
                // Only a byte with both top bits set starts a run; its low six bits are the count
                // and the next byte is the value. Any other byte stands for itself, so C5 10 is
                // five times 10 while 10 alone is one.
                if ((code & 0xC0) != 0xC0) {
                    ++produced;
                    continue;
                }
                const int count = code & 0x3F;
                const uint8_t value = picture.data[at++];
                EXPECT_GT(count, 0) << "empty run in line " << y;
                EXPECT_LE(produced + count, length) << "run across the end of line " << y << " plane " << plane;
                // A value from 0xC0 up cannot stand for itself, as it would read as a run code, so
                // even a single one has to be coded as C1 and the value.
                if (count == 1 && value >= 0xC0) ++highSingles;
                produced += count;
            }
        }
    }
    // Each line was consumed exactly, so the end of the last line must also be the end of the
    // data.
    EXPECT_EQ(at, picture.data.size()) << "bytes after the last line";
    return highSingles;
}

TEST_F(PicexeCli, MakeThenExtractGivesBackTheQuantisedPictureExactly) {
    struct Case {
        int bits;
        bool stored;
        bool ega;
        // PNG allows palette depths of 1, 2, 4 and 8 bits only, so a picture of 3 bits comes back
        // in a PNG of 4.
        int pngBitDepth;
    } cases[] = {
        {1, false, false, 1}, {1, true, false, 1}, {2, false, false, 2}, {2, true, false, 2},
        {3, false, false, 4}, {3, true, false, 4}, {4, false, false, 4}, {4, true, false, 4},
        {8, false, false, 8}, {8, true, false, 8}, {4, false, true, 4},  {2, true, true, 2},
    };
    for (const Case& c : cases) {
        const std::string name = "bits " + std::to_string(c.bits) + (c.stored ? " stored" : " run-length") +
                                 (c.ega ? " ega" : "");
        SCOPED_TRACE(name);
        // Six lines give three of long runs and three of single pixels; 150 is 18 x 8 + 6, so the
        // last byte of a plane line is only partly used.
        const RgbImage source = exactPicture(c.bits, c.ega, 150, 6);
        ASSERT_TRUE(writeRgbPng(path("in.png"), source.width, source.height, source.rgb));
        // The screen around so small a picture is the background, which is
        // then a palette entry: one of the picture's own colours keeps them all.
        const auto first = exactColour(0, c.bits, c.ega);
        char background[8];
        // Six hex digits and the closing zero take seven of the eight bytes; colour 0 of the EGA
        // set becomes 005555.
        snprintf(background, sizeof background, "%02X%02X%02X", first[0], first[1], first[2]);
        // Dithering is off because the pixels are compared one by one with the source below.
        const Outcome made = run("make '" + path("in.png") + "' -o '" + path("out.exe") + "' --dither none --bits " +
                                 std::to_string(c.bits) + (c.stored ? " --stored" : "") + (c.ega ? " --ega" : "") +
                                 " --background " + background);
        ASSERT_EQ(made.status, 0) << made.err;
        const Outcome extracted = run("extract '" + path("out.exe") + "' -o '" + path("back.png") + "'");
        ASSERT_EQ(extracted.status, 0) << extracted.err;

        // The eight-byte signature, the chunk's length and type and the two sizes fill bytes 0 to
        // 23, so byte 24 is the bit depth and byte 25 the colour type, where 3 means a palette.
        const std::vector<uint8_t> png = readBytes(path("back.png"));
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png[25], 3) << "an indexed PNG";
        EXPECT_EQ(png[24], c.pngBitDepth);
        RgbImage back;
        ASSERT_EQ(loadImage(path("back.png"), LoadRequest{}, back, nullptr), LoadStatus::ok);
        EXPECT_EQ(back.width, source.width);
        EXPECT_EQ(back.height, source.height);
        EXPECT_TRUE(back.rgb == source.rgb);

        PictureFile picture;
        // A picture that comes back right does not prove that the asked depth and encoding were
        // used, so the file itself is parsed as well.
        ASSERT_TRUE(parsePictureFile(readBytes(path("out.exe")), picture, nullptr));
        EXPECT_EQ(picture.header.bitsPerPixel, c.bits);
        EXPECT_EQ(picture.header.encoding, c.stored ? ENCODING_STORED : ENCODING_RUN_LENGTH);
        if (!c.stored) {
            const int highSingles = checkRunLengthRules(picture);
            if (c.bits == 8) {
                EXPECT_GT(highSingles, 0) << "no lone value from 0xC0 up was coded";
            }
        }
    }
}

// --- Refusals ---------------------------------------------------------------

TEST_F(PicexeCli, RefusesWhatTheViewerCannotShowAndWritesNothing) {
    // First line: 32767 lone pixels in 64 colours that the lines below make
    // the rarest, so they get the entries from 0xC0 up: two bytes each.
    RgbImage firstLine;
    firstLine.width = 32767;
    firstLine.height = 5;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < firstLine.width; ++x) {
            // The lower four lines give each of their 192 colours at least 600 pixels, while each
            // of the 64 in the first line gets at most 512 and so ranks behind them. Coded at two
            // bytes each, 32767 pixels take 65,534 bytes, well over the limit of 54,928.
            const int k = y == 0 ? 192 + x % 64 : (x / 100 + y * 48) % 192;
            const auto colour = exactColour(k, 8, false);
            firstLine.rgb.insert(firstLine.rgb.end(), colour.begin(), colour.end());
        }
    }
    struct Case {
        const char* name;
        // Used only when image is null, for a plain grey picture. The sizes probe the limits: 800
        // x 800 is 640,000 bytes against 600 x 1024 = 614,400, and a width of 32760 passes where
        // 32761 is refused.
        int width, height;
        const RgbImage* image;
        std::string options;
        // 0 marks a picture that must be accepted; it holds the limit from the other side.
        int status;
        std::string words;
    } cases[] = {
        {"too large for DOS memory", 800, 800, nullptr, "--stored", 65, "600 KB"},
        {"two stored lines over 64 KB", 32761, 2, nullptr, "--stored", 65, "two lines in a row"},
        {"two stored lines just fit", 32760, 2, nullptr, "--stored", 0, ""},
        {"first line over 54,928 bytes", 0, 0, &firstLine, "--dither none", 65, "first line"},
        {"wider than the header's field", 40000, 2, nullptr, "", 65, "at most 32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.image) {
            ASSERT_TRUE(writeRgbPng(path("in.png"), c.image->width, c.image->height, c.image->rgb));
        } else {
            ASSERT_TRUE(writeRgbPng(path("in.png"), c.width, c.height,
                                    std::vector<uint8_t>(size_t(c.width) * c.height * 3, 0x40)));
        }
        const Outcome outcome = run("make '" + path("in.png") + "' -o '" + path("out.exe") + "' " + c.options);
        if (c.status == 0) {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
        } else {
            expectFailure(outcome, c.status, c.words);
            // Looks at the whole folder, so a temporary file left by the refused run fails the
            // test just as a half-written out.exe would.
            EXPECT_EQ(files(), std::set<std::string>{"in.png"});
        }
        // Clears the output of an accepted case, which would otherwise show up in the next
        // refusal's listing; removing a file that is not there is no error.
        fs::remove(path("out.exe"));
    }
}

// --- Bad input and output ---------------------------------------------------

std::vector<uint8_t> chunk(const std::string& type, const std::vector<uint8_t>& body) {
    // Builds one PNG chunk. The length comes first, highest byte first, and counts the body alone:
    // an IHDR body of 13 bytes gives 0 0 0 13, and an empty IEND gives four zeros.
    std::vector<uint8_t> bytes = {uint8_t(body.size() >> 24), uint8_t(body.size() >> 16), uint8_t(body.size() >> 8),
                                  uint8_t(body.size())};
    std::vector<uint8_t> typed(type.begin(), type.end());
    typed.insert(typed.end(), body.begin(), body.end());
    bytes.insert(bytes.end(), typed.begin(), typed.end());
    // The checksum covers the type and the body but not the length, which is why those two are
    // joined in a buffer of their own.
    const uLong crc = crc32(0, typed.data(), uInt(typed.size()));
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(crc >> shift));
    return bytes;
}

TEST_F(PicexeCli, BadPicturesEndWithOneLineAStatusAndNoOutput) {
    std::vector<uint8_t> good(64 * 64 * 3);
    for (size_t i = 0; i < good.size(); ++i) good[i] = uint8_t(i * 13);
    ASSERT_TRUE(writeRgbPng(path("good.png"), 64, 64, good));
    const std::vector<uint8_t> png = readBytes(path("good.png"));
    // Only its bytes are needed from here on, and the listings below expect nothing but in.png.
    fs::remove(path("good.png"));

    std::vector<uint8_t> corrupt = png;
    corrupt[png.size() / 2] ^= 0x5A;  // inside IDAT: its CRC no longer holds
    // A signature, an IHDR of 100000 x 100000 pixels, a token IDAT, an IEND.
    std::vector<uint8_t> huge(png.begin(), png.begin() + 8);
    // 0, 1, 0x86, 0xA0 is 0x186A0 = 100,000. The checksums are right, so it is the size that gets
    // refused, and the IDAT holds just a zlib header because no pixels should be needed for that.
    for (const auto& part : {chunk("IHDR", {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 2, 0, 0, 0}),
                             chunk("IDAT", {0x78, 0x9C}), chunk("IEND", {})}) {
        huge.insert(huge.end(), part.begin(), part.end());
    }

    // The same with a width of 0.
    std::vector<uint8_t> zero(png.begin(), png.begin() + 8);
    for (const auto& part : {chunk("IHDR", {0, 0, 0, 0, 0, 0, 0, 9, 8, 2, 0, 0, 0}), chunk("IDAT", {0x78, 0x9C}),
                             chunk("IEND", {})}) {
        zero.insert(zero.end(), part.begin(), part.end());
    }

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Tells a missing file from an empty one, as both have no bytes: a missing input ends with
        // 66, an empty one with 65.
        bool create;
        int status;
        std::string words;
    } cases[] = {
        {"missing", {}, false, 66, "cannot open"},
        {"empty", {}, true, 65, "empty"},
        {"no picture", {'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0, 0}, true, 65, "not a picture"},
        {"cut short", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2)), true, 65, "cut short"},
        {"corrupt", corrupt, true, 65, "damaged"},
        {"100000 x 100000", huge, true, 65, "100,000 x 100,000"},
        {"0 x 9", zero, true, 65, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.create) writeBytes(path("in.png"), c.bytes);
        const Outcome outcome = run("make '" + path("in.png") + "' -o '" + path("out.exe") + "'");
        expectFailure(outcome, c.status, c.words);
        EXPECT_EQ(files(), c.create ? std::set<std::string>{"in.png"} : std::set<std::string>{});
        fs::remove(path("in.png"));
    }
    // A folder exists but cannot be read as a picture file; it counts as an input that cannot be
    // opened, 66, not as bad data. It comes after the loop, whose listings allow no other entry.
    fs::create_directory(path("folder.png"));
    expectFailure(run("make '" + path("folder.png") + "' -o '" + path("out.exe") + "'"), 66, "folder.png");
}

TEST_F(PicexeCli, UnwritableOutputsAndUsageErrorsLeaveEverythingAsItWas) {
    ASSERT_TRUE(writeRgbPng(path("in.png"), 16, 16, std::vector<uint8_t>(16 * 16 * 3, 0x80)));
    // Stands for a user's earlier output; most cases below name it as their target, and it has to
    // survive them.
    writeBytes(path("old.exe"), {'o', 'l', 'd'});
    fs::create_directory(path("folder"));
    const std::set<std::string> before = files();
    struct Case {
        const char* name;
        // These words follow the input's name on the command line, so the case that starts with
        // in.png again passes two inputs with a single -o.
        std::string args;
        int status;
        std::string words;
    } cases[] = {
        {"no such folder", "-o '" + path("none/out.exe") + "'", 73, "cannot write"},
        {"a folder", "-o '" + path("folder") + "'", 73, "cannot write"},
        {"refused, old file kept", "-o '" + path("old.exe") + "' --resize 900x800 --stored", 65, "600 KB"},
        {"bits", "-o '" + path("old.exe") + "' --bits 5", 64, "bits"},
        {"dither", "-o '" + path("old.exe") + "' --dither blue", 64, "dither"},
        {"size", "-o '" + path("old.exe") + "' --resize 0x10", 64, "resize"},
        {"resize and fit", "-o '" + path("old.exe") + "' --resize 10x10 --fit vga", 64, "fit"},
        {"ega with 8 bits", "-o '" + path("old.exe") + "' --ega", 64, "--ega"},
        {"background", "-o '" + path("old.exe") + "' --background 12345", 64, "background"},
        {"creator", "-o '" + path("old.exe") + "' --creator 0123456789012345678901234", 64, "creator"},
        {"two inputs, one output", "'" + path("in.png") + "' -o '" + path("old.exe") + "'", 64, "-d DIR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFailure(run("make '" + path("in.png") + "' " + c.args), c.status, c.words);
        EXPECT_EQ(files(), before);
        // The listing cannot show a changed content, so the old file is read too. The 900x800 case
        // matters most here: its options are valid, and the refusal comes only once the picture's
        // 720,000 bytes are known to be too many.
        EXPECT_EQ(readText(path("old.exe")), "old");
    }
}

// --- info, restub, extract, run -----------------------------------------------

TEST_F(PicexeCli, InfoTellsTheFieldsTheDataAndEachAdaptersView) {
    ASSERT_TRUE(writeRgbPng(path("in.png"), 640, 480, exactPicture(8, false, 640, 480).rgb));
    ASSERT_EQ(run("make '" + path("in.png") + "' -o '" + path("pic.exe") + "' --stored --creator 'test maker'").status, 0);
    Outcome outcome = run("info '" + path("pic.exe") + "' --json");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    nlohmann::json info = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(info["header"]["width"], 640);
    EXPECT_EQ(info["header"]["bytesPerLine"], 640);
    EXPECT_EQ(info["header"]["bitsPerPixel"], 8);
    EXPECT_EQ(info["header"]["encoding"], 0);
    EXPECT_EQ(info["header"]["creatorText"], "test maker");
    EXPECT_EQ(info["dosHeader"]["matchesFile"], true);
    EXPECT_EQ(info["data"]["complete"], true);
    EXPECT_EQ(info["data"]["bytesAfterLastLine"], 0);
    EXPECT_EQ(info["superVgaProbe"], true);
    // The card show picks and the machine run picks for it, for the page.
    EXPECT_EQ(info["madeFor"], nlohmann::json({{"card", "vesa"}, {"machine", "svga_s3"}}));
    EXPECT_NE(run("info '" + path("pic.exe") + "'").out.find("made for         the vesa card, DOSBox's svga_s3 machine"),
              std::string::npos);
    std::map<std::string, nlohmann::json> adapters;
    // Keyed by name, so the checks do not depend on the order of the list; a name listed twice
    // would leave fewer than ten entries.
    for (const auto& adapter : info["adapters"]) adapters[adapter["adapter"]] = adapter;
    ASSERT_EQ(adapters.size(), 10u);
    EXPECT_EQ(adapters["cga"]["refused"], true);
    EXPECT_EQ(adapters["ega"]["refused"], true);
    EXPECT_EQ(adapters["vga"]["mode"], "BIOS mode 0x13");
    // This adapter shows only a 320 x 200 part of the 640 x 480 picture, while tseng below reaches
    // all 480 lines.
    EXPECT_EQ(adapters["vga"]["shownWidth"], 320);
    EXPECT_EQ(adapters["vga"]["shownLines"], 200);
    EXPECT_EQ(adapters["tseng"]["mode"], "BIOS mode 0x2E");
    EXPECT_EQ(adapters["tseng"]["shownLines"], 480);

    // Cut short by 1000 bytes, with the DOS header still telling the old size.
    std::vector<uint8_t> file = readBytes(path("pic.exe"));
    ASSERT_GT(file.size(), 1000u);
    file.erase(file.end() - 1000, file.end());
    writeBytes(path("short.exe"), file);
    outcome = run("info '" + path("short.exe") + "' --json");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    info = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(info["dosHeader"]["matchesFile"], false);
    EXPECT_EQ(info["data"]["complete"], false);
    EXPECT_EQ(info["data"]["linesWhole"], 478);
    EXPECT_EQ(info["data"]["bytesMissing"], 1000);
    expectFailure(run("extract '" + path("short.exe") + "' -o '" + path("short.png") + "'"), 65, "ends in line 478");
    EXPECT_FALSE(fs::exists(path("short.png")));

    writeBytes(path("junk.exe"), {'M', 'Z', 1, 2, 3});
    expectFailure(run("info '" + path("junk.exe") + "'"), 65, "junk.exe");
    expectFailure(run("info '" + path("absent.exe") + "'"), 66, "absent.exe");
}

TEST_F(PicexeCli, RestubPutsTheViewerBackAndKeepsHeaderPaletteAndData) {
    ASSERT_TRUE(writeRgbPng(path("in.png"), 100, 30, exactPicture(4, false, 100, 30).rgb));
    ASSERT_EQ(run("make '" + path("in.png") + "' -o '" + path("pic.exe") + "' --bits 4").status, 0);
    const std::vector<uint8_t> made = readBytes(path("pic.exe"));
    // An older viewer: other bytes between the palette and the stack.
    std::vector<uint8_t> old = made;
    // The image offsets count from the end of the DOS header, so its size is added to index the
    // file. Everything outside this range stays as made, which lets the comparison below cover the
    // whole file.
    for (size_t at = DOS_HEADER_BYTES + IMAGE_VIEWER_OFFSET; at < DOS_HEADER_BYTES + IMAGE_STACK_OFFSET; ++at) {
        old[at] = uint8_t(at * 7);
    }
    writeBytes(path("old.exe"), old);
    // Input and output are the same file, so this also checks that the input is read before it is
    // replaced.
    const Outcome outcome = run("restub '" + path("old.exe") + "' -o '" + path("old.exe") + "'");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(readBytes(path("old.exe")) == made);

    std::vector<uint8_t> notPicture = made;
    // Flipping all bits of the first header byte is certain to change it, so the signature cannot
    // match by chance.
    notPicture[DOS_HEADER_BYTES + IMAGE_HEADER_OFFSET] ^= 0xFF;
    writeBytes(path("other.exe"), notPicture);
    expectFailure(run("restub '" + path("other.exe") + "' -o '" + path("new.exe") + "'"), 65, "signature");
    EXPECT_FALSE(fs::exists(path("new.exe")));
}

TEST_F(PicexeCli, RunNeedsDosboxAndTheDosViewer) {
    ASSERT_TRUE(writeRgbPng(path("in.png"), 64, 40, exactPicture(8, false, 64, 40).rgb));
    const Outcome made = run("make '" + path("in.png") + "' -o '" + path("pic.exe") + "'");
    ASSERT_EQ(made.status, 0) << made.err;
    // The tests run with either build of picexe, and the warning that make prints tells which one
    // this is.
    const bool dosViewer = made.err.find("without the DOS viewer") == std::string::npos;
    // With this PATH no dosbox can be found. A build without the viewer still answers 65, so the
    // file is checked before dosbox is looked for.
    expectFailure(run("run '" + path("pic.exe") + "'", "PATH=/nonexistent"), dosViewer ? 69 : 65,
                  dosViewer ? "dosbox" : "placeholder");
    expectFailure(run("run '" + path("pic.exe") + "' --machine nec98", "PATH=/nonexistent"), 64, "--machine");

    // Built in the test itself without giving a viewer, so this file holds the placeholder
    // whichever way picexe was built.
    PictureSpec spec;
    spec.width = 8;
    spec.height = 1;
    spec.pixels.assign(8, 1);
    writeBytes(path("placeholder.exe"), buildPictureFile(spec));
    expectFailure(run("run '" + path("placeholder.exe") + "'"), 65, "placeholder");

    const std::string home = path("home");
    fs::create_directory(home);
    // The dummy drivers let DOSBox run without a display or sound. HOME and TMPDIR point into the
    // scratch folder, so its settings stay out of the user's home and any leftover temporary file
    // shows in the last listing.
    const std::string dosbox =
        "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME='" + home + "' TMPDIR='" + dir_.string() + "'";
    // The skips stand this late so that the refusals above, which need no dosbox, are checked on
    // every machine.
    if (std::system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dosbox here";
    if (!dosViewer) GTEST_SKIP() << "picexe was built without the DOS viewer";
    // An 8-bit picture on a CGA: "Inappropriate video card.", exit code 2.
    const Outcome outcome = run("run '" + path("pic.exe") + "' --machine cga --exit-code", dosbox);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("exit code 2"), std::string::npos) << outcome.err;
    // Without --exit-code a refusal is still no success.
    const Outcome refused = run("run '" + path("pic.exe") + "' --machine cga", dosbox);
    EXPECT_EQ(refused.status, 65) << refused.err;
    EXPECT_NE(refused.err.find("cannot show the picture"), std::string::npos) << refused.err;
    // DOSBox may write what it likes inside home, as only the names at the top of the scratch
    // folder are compared.
    EXPECT_EQ(files(), (std::set<std::string>{"home", "in.png", "pic.exe", "placeholder.exe"}));
}

}  // namespace
