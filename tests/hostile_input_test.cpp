// Hostile inputs that the other tests leave out, each with the outcome it
// gets (docs/hostile-inputs.md lists every class and the test behind it):
// files shorter than the viewer's image, DOS headers that describe no
// program, command tails of 127 characters and length bytes beyond them,
// run-length code that gives nothing round a whole 64 KB, a VGA mode on a
// card without its status port, and picexe info and extract on headers and
// files that describe no picture.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "control/viewer.h"
#include "control/viewer_data.h"
#include "fuzz/picexe_in_process.h"
#include "platform/host/session.h"
#include "tests/support/pictures.h"
#include "tests/support/screen_compare.h"
#include "tools/picexe/picture_input.h"

namespace {

namespace fs = std::filesystem;

const size_t kHeader = DOS_HEADER_BYTES + IMAGE_HEADER_OFFSET;

void putWord(std::vector<uint8_t>& file, size_t at, uint16_t value) {
    file[at] = value & 0xFF;
    file[at + 1] = value >> 8;
}

// ---- Files the model loads -----------------------------------------------------

TEST(HostileFile, ShorterThanTheViewerImageEndsWithoutDrawing) {
    const std::vector<uint8_t> whole = buildPictureFile(patternPicture(64, 8, 8));
    const struct {
        size_t bytes;
        int exitCode;
        const char* output;
    } cases[] = {
        // The header cut before bitsPerPixel: the rest of it reads as the
        // memory after the image holds it (0 in the model): no kind of picture.
        {kHeader + 8, 2, "Inappropriate video card.\r\n"},
        // Header and palette whole, no data: the picture has no line to draw.
        {DOS_HEADER_BYTES + IMAGE_VIEWER_OFFSET, 0x1B, ""},
        {DOS_HEADER_BYTES + IMAGE_DATA_OFFSET, 0x1B, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
        std::vector<uint8_t> file(whole.begin(), whole.begin() + long(c.bytes));
        RunResult run = runOn(CardKind::Vga, file, "", "esc");
        ASSERT_TRUE(run.loaded) << run.loadError;
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, c.output);
        if (c.exitCode == 2) continue;
        ASSERT_TRUE(run.displayed);
        for (uint32_t pixel : run.displayScreen.pixels) ASSERT_EQ(pixel, run.displayScreen.pixels[0]);
    }
}

TEST(HostileFile, DosHeaderThatDescribesNoProgramIsNotLoaded) {
    const std::vector<uint8_t> good = buildPictureFile(patternPicture(16, 4, 8));
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({'M', 'Z', 0, 0});                            // shorter than a DOS header's fields
    bad.push_back(good);
    bad.back()[0] = 'Z';                                        // no MZ
    bad.push_back(good);
    putWord(bad.back(), 0x04, 0);                               // no pages
    bad.push_back(good);
    putWord(bad.back(), 0x08, 0xFFFF);                          // a header larger than the file
    bad.push_back(good);
    putWord(bad.back(), 0x04, 1);                               // a program smaller than its header
    putWord(bad.back(), 0x02, 0x100);
    for (size_t i = 0; i < bad.size(); ++i) {
        RunResult run = runOn(CardKind::Vga, bad[i]);
        EXPECT_FALSE(run.loaded) << "case " << i;
        EXPECT_FALSE(run.loadError.empty()) << "case " << i;
    }
}

// The viewer tests `encoding` for 2 alone: every other value is stored lines.
// The pixels take every byte value, so that read as run-length code (0xC0
// and up as runs) the lines would come out otherwise.
TEST(HostileFile, AnyEncodingButTwoIsStored) {
    PictureSpec spec = patternPicture(64, 8, 8, false);
    for (size_t i = 0; i < spec.pixels.size(); ++i) spec.pixels[i] = uint8_t(i * 37 + i / 64);
    const std::vector<uint8_t> stored = buildPictureFile(spec);
    const RunResult plain = runOn(CardKind::Vga, stored, " /W00");
    ASSERT_TRUE(plain.displayed);
    for (uint16_t encoding : {1, 3, 0x0200, 0xFFFF}) {
        std::vector<uint8_t> file = stored;
        putWord(file, kHeader + offsetof(PictureHeader, encoding), encoding);
        const RunResult run = runOn(CardKind::Vga, file, " /W00");
        EXPECT_TRUE(sameScreen(plain.displayScreen, run.displayScreen)) << "encoding " << encoding;
    }
    std::vector<uint8_t> runLength = stored;
    putWord(runLength, kHeader + offsetof(PictureHeader, encoding), ENCODING_RUN_LENGTH);
    EXPECT_NE(runOn(CardKind::Vga, runLength, " /W00").displayScreen.pixels, plain.displayScreen.pixels);
}

// ---- Command tails as the PSP holds them -----------------------------------------

struct TailRun {
    bool exited = false;
    int exitCode = -1;
    uint16_t waitSeconds = 0;
    AdapterId adapter = 0;
};

// Runs the viewer with PSP bytes 0x80 (the length) and 0x81 on (the
// characters, up to the PSP's last byte) written as given: ModelSession
// itself passes at most 126 characters and a carriage return, as DOS does.
TailRun runWithTail(uint8_t length, const std::string& characters) {
    ModelSession session(CardConfig{});
    std::string error;
    EXPECT_TRUE(session.load(buildPictureFile(patternPicture(16, 4, 8)), "", &error)) << error;
    uint8_t* psp = session.machine().ram() + linearAddress(MODEL_PSP_SEGMENT, 0);
    psp[0x80] = length;
    memcpy(psp + 0x81, characters.data(), std::min<size_t>(characters.size(), 127));
    session.machine().pushKey(ScriptedKey{'k', 0x25, -1});
    session.setTickLimit(400);
    session.run([] { runViewer(); });
    return {session.exited, session.exitCode, viewer.options.waitSeconds, viewer.options.adapter};
}

TEST(HostileTail, ScanStopsAtTheLengthByteWhateverItSays) {
    const std::string spaces(123, ' ');
    const struct {
        const char* name;
        uint8_t length;
        std::string characters;
        uint16_t waitSeconds;
        int exitCode;
    } cases[] = {
        // 127 characters, no carriage return: the last window is whole.
        {"switch in the last 4 of 127", 127, spaces + "/W07", 7, 0},
        // The window of the last "/W" runs past the tail: nothing is set.
        {"switch cut by the 127th", 127, spaces + "  /W", WAIT_FOR_KEY, 'k'},
        // The length byte says 255: the scan reads on past PSP:00FF into the
        // image's first bytes (the jump and the header) and ends there.
        {"length 255 over 127 characters", 255, spaces + "    ", WAIT_FOR_KEY, 'k'},
        {"length 200 behind /W03", 200, " /W03", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TailRun run = runWithTail(c.length, c.characters);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.waitSeconds, c.waitSeconds);
        EXPECT_EQ(run.adapter, ADAPTER_VGA);
    }
}

// ---- Run-length code -----------------------------------------------------------

// Runs of count 0 give no byte. The lines after the first start inside
// 70,000 bytes of 0xC0, and the first of them in a 64 KB window that holds
// nothing else: the decoder once read round it forever. Such a line now ends
// where its code wraps past offset 0xFFFF; the run goes on to its end, and
// the lines below line 0 show nothing but colour 0 (runs of 0 write nothing,
// the bytes past the file's end read as 0).
TEST(HostileCode, RunsOfNothingRoundAWholeWindowEndEachLine) {
    PictureSpec spec = patternPicture(320, 200, 8);
    std::vector<uint8_t> data(320, 0x11);
    data.insert(data.end(), 70000, 0xC0);
    std::vector<uint8_t> file = buildPictureFile(hostViewerImage(), makeHeader(spec), spec.palette, data);
    // Time in the model does not pass while a line is decoded: only a clock
    // of our own sees a line that never ends.
    auto running = std::async(std::launch::async, [&] { return runOn(CardKind::Vga, file, " /W00"); });
    if (running.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
        ADD_FAILURE() << "the run still decodes after a minute";
        fflush(stdout);
        std::_Exit(1);
    }
    const RunResult run = running.get();
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.displayed);
    // Line 0 is its 320 bytes of 0x11, in another colour than entry 0.
    const ScreenImage& screen = run.displayScreen;
    for (int x = 0; x < 320; ++x) ASSERT_EQ(screen.pixels[size_t(x)], screen.pixels[0]);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(screen.pixels[size_t(320 + x)], screen.pixels[size_t(199 * 320)]);
    EXPECT_NE(screen.pixels[0], screen.pixels[320]);
}

// ---- BIOS and port answers -------------------------------------------------------

// Neither the monochrome text card nor the Hercules card has a VGA mode:
// chosen by a switch or by the super VGA probe's VGA answer for a large
// 8-bit picture, the mode set leaves mode 7, the viewer reads that back and
// ends with exit code 2 at once, before any DAC upload (whose retrace wait
// would find port 0x3DA reading all ones there) and without a key wait.
TEST(HostileCard, VgaModeOnAMonochromeCardEndsAtOnce) {
    const struct {
        CardKind card;
        int width, bits;
        const char* tail;
    } cases[] = {
        {CardKind::Hercules, 32, 8, " /VGA"},      // the upload of the mode set
        {CardKind::Hercules, 32, 4, " /VGA /FAD"},  // every step of both fades
        {CardKind::Hercules, 640, 8, ""},           // the probe answers VGA
        {CardKind::None, 32, 8, " /VGA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(cardKindName(c.card)) + " bits " + std::to_string(c.bits) + c.tail);
        RunRequest request;
        request.file = buildPictureFile(patternPicture(c.width, 4, c.bits));
        request.card.kind = c.card;
        request.commandTail = c.tail;
        request.tickLimit = 2000;
        RunResult run = runPicture(request);
        EXPECT_FALSE(run.timedOut);
        EXPECT_TRUE(run.exited);
        EXPECT_FALSE(run.displayed);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "Inappropriate video card.\r\n");
        EXPECT_EQ(run.adapter, ADAPTER_VGA);
        EXPECT_EQ(run.modeAtExit, 7);
    }
}

// ---- picexe info and extract -------------------------------------------------------

class HostilePicexe : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("hostile-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string path(const char* name) const { return (folder_ / name).string(); }
    void write(const std::string& file, const std::vector<uint8_t>& bytes) {
        FILE* out = fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }
    fs::path folder_;
};

TEST_F(HostilePicexe, InfoDescribesWhatExtractRefuses) {
    const std::vector<uint8_t> good = buildPictureFile(patternPicture(33, 7, 8));
    auto header = [&](size_t field, int16_t value) {
        std::vector<uint8_t> file = good;
        putWord(file, kHeader + field, uint16_t(value));
        return file;
    };
    std::vector<uint8_t> shortFile(good.begin(), good.begin() + DOS_HEADER_BYTES + 0x100);
    std::vector<uint8_t> otherHeaderSize = good;
    putWord(otherHeaderSize, 0x08, 0x10);
    std::vector<uint8_t> notDos = good;
    notDos[1] = 'Q';
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        int info, extract;
    } cases[] = {
        {"bitsPerPixel 0", header(offsetof(PictureHeader, bitsPerPixel), 0), 0, 65},
        {"bitsPerPixel -1", header(offsetof(PictureHeader, bitsPerPixel), -1), 0, 65},
        {"bitsPerPixel 9: one byte a pixel", header(offsetof(PictureHeader, bitsPerPixel), 9), 0, 0},
        {"bitsPerPixel 32767", header(offsetof(PictureHeader, bitsPerPixel), 32767), 0, 0},
        {"width -1", header(offsetof(PictureHeader, width), -1), 0, 65},
        {"height 0", header(offsetof(PictureHeader, height), 0), 0, 65},
        {"height -32768", header(offsetof(PictureHeader, height), -32768), 0, 65},
        // One byte a pixel: lines are bytesPerLine (33) long; the rows are
        // 32767 wide, 0 past the lines' bytes.
        {"width 32767 over 33-byte lines", header(offsetof(PictureHeader, width), 32767), 0, 0},
        {"height 32767: the data ends first", header(offsetof(PictureHeader, height), 32767), 0, 65},
        {"bytesPerLine -1", header(offsetof(PictureHeader, bytesPerLine), -1), 0, 65},
        {"bytesPerLine 32767", header(offsetof(PictureHeader, bytesPerLine), 32767), 0, 65},
        {"shorter than the viewer image", shortFile, 65, 65},
        {"DOS header of 256 bytes", otherHeaderSize, 65, 65},
        {"no MZ", notDos, 65, 65},
        {"empty", {}, 65, 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(path("in.exe"), c.file);
        EXPECT_EQ(runPicexeInProcess({"info", path("in.exe")}), c.info);
        EXPECT_EQ(runPicexeInProcess({"info", "--json", path("in.exe")}), c.info);
        EXPECT_EQ(runPicexeInProcess({"extract", path("in.exe"), "-o", path("out.png")}), c.extract);
        EXPECT_EQ(fs::exists(path("out.png")), c.extract == 0);
        fs::remove(path("out.png"));
    }
}

// A header of 32767 x 32767 pixels is refused before the pixels are
// allocated; a file larger than any DOS header describes, before it is read.
TEST_F(HostilePicexe, HugeSizesAreRefusedBeforeAnythingIsAllocated) {
    std::vector<uint8_t> huge = buildPictureFile(patternPicture(8, 8, 8));
    putWord(huge, kHeader + offsetof(PictureHeader, width), 32767);
    putWord(huge, kHeader + offsetof(PictureHeader, height), 32767);
    write(path("huge.exe"), huge);
    EXPECT_EQ(runPicexeInProcess({"extract", path("huge.exe"), "-o", path("out.png")}), 65);

    write(path("large.exe"), buildPictureFile(patternPicture(8, 8, 8)));
    ASSERT_EQ(truncate(path("large.exe").c_str(), off_t(MAX_PICTURE_FILE_BYTES) + 1), 0);  // sparse
    EXPECT_EQ(runPicexeInProcess({"info", path("large.exe")}), 65);
    EXPECT_EQ(runPicexeInProcess({"extract", path("large.exe"), "-o", path("out.png")}), 65);
    EXPECT_FALSE(fs::exists(path("out.png")));
}

}  // namespace
