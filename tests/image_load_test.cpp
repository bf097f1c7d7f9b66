// Loading pictures within picexe's bounds: the DOS-era bitmap formats, the
// memory a load may take, vector art at any size, streams, and each load's
// own reason when several fail at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dos_format_writer.h"
#include "tests/support/image_writer.h"
#include "tests/support/scratch_dir.h"
#include "tools/lib/image_load.h"
#include "tools/lib/picture_file.h"

namespace {

const uint32_t TOP_LEFT = 0xC02010, TOP_RIGHT = 0x20C040, BOTTOM_LEFT = 0x1030E0, BOTTOM_RIGHT = 0xF0F0F0;

// Four quarters of four colours: a picture upside down or mirrored shows.
TestImage quarters(int width, int height) {
    TestImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2, top = y < height / 2;
            const uint32_t c = top ? (left ? TOP_LEFT : TOP_RIGHT) : (left ? BOTTOM_LEFT : BOTTOM_RIGHT);
            image.rgb.insert(image.rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    }
    return image;
}

uint32_t rgbAt(const RgbImage& image, int x, int y) {
    const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

class ImageLoad : public ScratchDirTest {
protected:
    ImageLoad() : ScratchDirTest("image_load_") {}

    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void write(const std::string& name, const std::string& text) {
        write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::vector<uint8_t> read(const std::string& name) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(readFileBytes(path(name), bytes, nullptr));
        return bytes;
    }
};

TEST_F(ImageLoad, BmpPcxAndTgaGiveTheirPictureTheRightWayUp) {
    const TestImage picture = quarters(30, 14);  // odd line lengths: padding shows
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"24-bit.bmp", bmpFile(picture, 24)},   {"8-bit.bmp", bmpFile(picture, 8)},
        {"8-bit.pcx", pcxFile(picture, 1)},     {"24-bit.pcx", pcxFile(picture, 3)},
        {"plain.tga", tgaFile(picture, false)}, {"run-length.tga", tgaFile(picture, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Named for nothing: the kind comes from the contents.
        write("picture", c.bytes);
        RgbImage image;
        std::string error;
        ASSERT_EQ(loadImage(path("picture"), {}, image, &error), LoadStatus::ok) << error;
        ASSERT_EQ(image.width, 30);
        ASSERT_EQ(image.height, 14);
        EXPECT_EQ(rgbAt(image, 1, 1), TOP_LEFT);
        EXPECT_EQ(rgbAt(image, 28, 1), TOP_RIGHT);
        EXPECT_EQ(rgbAt(image, 1, 12), BOTTOM_LEFT);
        EXPECT_EQ(rgbAt(image, 28, 12), BOTTOM_RIGHT);
    }
}

TEST_F(ImageLoad, TheConvertersOtherKindsAndDamagedBitmapsAreRefused) {
    std::vector<uint8_t> cutBmp = bmpFile(quarters(30, 14), 24);
    cutBmp.resize(cutBmp.size() / 2);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // Kinds the converter reads that are no DOS bitmaps: kept out.
        {"xpm", std::vector<uint8_t>{'/', '*', ' ', 'X', 'P', 'M', ' ', '*', '/', '\n', 's', 't', 'a', 't', 'i', 'c',
                                     ' ', 'c', 'h', 'a', 'r', ' ', '*', 'x', '[', ']', '=', '{', '"', '1', ' ', '1',
                                     ' ', '1', ' ', '1', '"', ',', '"', 'a', ' ', 'c', ' ', '#', 'f', 'f', '0', '0',
                                     '0', '0', '"', ',', '"', 'a', '"', '}', ';', '\n'}},
        {"cut bmp", cutBmp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("picture", c.bytes);
        RgbImage image;
        std::string error;
        EXPECT_EQ(loadImage(path("picture"), {}, image, &error), LoadStatus::badData);
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.rgb.empty());
    }
}

TEST_F(ImageLoad, ModulesAreReportedLoadedOnEveryCall) {
    EXPECT_TRUE(loadImageModules());
    EXPECT_TRUE(loadImageModules());
}

// A small picture whose header is made to say `width` x `height`: the load
// must be judged on the header, before any decoding.
std::vector<uint8_t> withJpegSize(std::vector<uint8_t> jpeg, uint8_t frameMarker, int width, int height) {
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == frameMarker) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame marker";
    return jpeg;
}

std::vector<uint8_t> withGifSize(std::vector<uint8_t> gif, int width, int height) {
    auto put = [&gif](size_t at, int value) {
        gif[at] = uint8_t(value);
        gif[at + 1] = uint8_t(value >> 8);
    };
    put(6, width);
    put(8, height);
    size_t at = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0);
    while (at < gif.size() && gif[at] == 0x21) {  // extensions: label, then sized blocks
        at += 2;
        while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
        ++at;
    }
    EXPECT_TRUE(at + 9 < gif.size() && gif[at] == 0x2C) << "no image descriptor";
    put(at + 5, width);
    put(at + 7, height);
    return gif;
}

TEST_F(ImageLoad, LoadersThatHoldTheWholePictureAreRefusedBeyondTheBoundBeforeDecoding) {
    const TestImage small = quarters(16, 16);
    ASSERT_TRUE(writeTestImage(path("p.jpg[interlace]"), small));
    ASSERT_TRUE(writeTestImage(path("b.jpg"), small));
    ASSERT_TRUE(writeTestImage(path("g.gif"), small));
    const std::vector<uint8_t> progressive = read("p.jpg"), baseline = read("b.jpg"), gif = read("g.gif");
    LoadRequest screen;
    screen.frame = {Framing::inside, {}, {640, 480, 1, 1}, Place::center};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        LoadStatus status;
        const char* words;
    } cases[] = {
        {"progressive 16384 x 16384", withJpegSize(progressive, 0xC2, 16384, 16384), LoadStatus::tooLarge,
         "baseline"},
        {"progressive 12000 x 12000", withJpegSize(progressive, 0xC2, 12000, 12000), LoadStatus::tooLarge,
         "baseline"},
        {"GIF 16000 x 16000", withGifSize(gif, 16000, 16000), LoadStatus::tooLarge, "PNG"},
        // Decoded a line at a time, or small enough to hold: not refused
        // for their size (what the library makes of their short data is
        // its own affair).
        {"baseline 16384 x 16384", withJpegSize(baseline, 0xC0, 16384, 16384), LoadStatus::ok, ""},
        {"progressive 4000 x 4000", withJpegSize(progressive, 0xC2, 4000, 4000), LoadStatus::ok, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("picture", c.bytes);
        RgbImage image;
        std::string error;
        const LoadStatus status = loadImage(path("picture"), screen, image, &error);
        if (c.status == LoadStatus::tooLarge) {
            EXPECT_EQ(status, LoadStatus::tooLarge);
            EXPECT_NE(error.find(c.words), std::string::npos) << error;
            EXPECT_NE(error.find("512 MB"), std::string::npos) << error;
        } else {
            EXPECT_NE(status, LoadStatus::tooLarge) << error;
        }
    }
}

// BMP, PCX and TGA files are held whole in memory while they load: one too
// large to fit beside its decoded picture is refused before a byte of it is
// held, not read whole first.
TEST_F(ImageLoad, BitmapFilesTooLargeToHoldAreRefusedBeforeTheyAreRead) {
    const std::vector<std::vector<uint8_t>> starts = {bmpFile(quarters(30, 14), 24), pcxFile(quarters(30, 14), 3),
                                                      tgaFile(quarters(30, 14), false)};
    for (const std::vector<uint8_t>& start : starts) {
        write("big", start);
        // Sparse: the file takes no room on the disk, but 480 MB to hold.
        ASSERT_EQ(truncate(path("big").c_str(), off_t(480) << 20), 0);
        RgbImage image;
        std::string error;
        EXPECT_EQ(loadImage(path("big"), {}, image, &error), LoadStatus::tooLarge) << error;
        EXPECT_NE(error.find("512 MB"), std::string::npos) << error;
        EXPECT_NE(error.find("PNG"), std::string::npos) << error;
    }
    rusage usage;
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 256L << 10) << "kilobytes at the peak";
}

// Two such files that fit the bound one at a time, but not together, loaded
// at once (a batch with -j2): the second is held only once the first is done.
TEST_F(ImageLoad, BitmapFilesLoadedAtOnceAreHeldOneAfterTheOther) {
    for (const char* name : {"first.bmp", "second.bmp"}) {
        write(name, bmpFile(quarters(30, 14), 24));
        ASSERT_EQ(truncate(path(name).c_str(), off_t(210) << 20), 0);  // sparse: 210 MB to hold
    }
    LoadStatus status[2];
    std::string error[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            RgbImage image;
            status[i] = loadImage(path(i == 0 ? "first.bmp" : "second.bmp"), {}, image, &error[i]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(status[i], LoadStatus::ok) << error[i];
    rusage usage;
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 350L << 10) << "kilobytes at the peak";
}

TEST_F(ImageLoad, VectorArtIsDrawnAtTheSizeItIsMadeAtHoweverLarge) {
    write("huge.svg", twoColourSvg(60000, 60000, TOP_LEFT, BOTTOM_RIGHT));
    LoadRequest screen;
    screen.frame = {Framing::inside, {}, {640, 480, 1, 1}, Place::center};
    RgbImage image;
    std::string error;
    ASSERT_EQ(loadImage(path("huge.svg"), screen, image, &error), LoadStatus::ok) << error;
    EXPECT_EQ(image.width, 480);
    EXPECT_EQ(image.height, 480);
    EXPECT_EQ(rgbAt(image, 10, 240), TOP_LEFT);
    EXPECT_EQ(rgbAt(image, 470, 240), BOTTOM_RIGHT);
}

// Runs `feed` on the write end of a FIFO while the test loads its read end.
LoadStatus loadFromFifo(const std::string& fifo, const std::function<void(int)>& feed, RgbImage& image,
                        std::string& error) {
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        feed(fd);
        close(fd);
    });
    // A reader that stops early ends the writer's writes with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    const LoadStatus status = loadImage(fifo, {}, image, &error);
    writer.join();
    unlink(fifo.c_str());
    return status;
}

void writeAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, bytes, size);
        if (done <= 0) return;  // the reader went away
        bytes += done;
        size -= size_t(done);
    }
}

TEST_F(ImageLoad, StreamsAreReadWithinTheirBound) {
    ASSERT_TRUE(writeTestImage(path("q.png"), quarters(30, 14)));
    const std::vector<uint8_t> png = read("q.png");
    RgbImage image;
    std::string error;
    EXPECT_EQ(loadFromFifo(path("fifo"), [&](int fd) { writeAll(fd, png.data(), png.size()); }, image, error),
              LoadStatus::ok)
        << error;
    EXPECT_EQ(image.width, 30);

    // A PNG's start and then more than a stream may hold: refused when the
    // bound is passed, not read on to the end.
    size_t fed = 0;
    EXPECT_EQ(loadFromFifo(path("fifo"),
                           [&](int fd) {
                               writeAll(fd, png.data(), 64);
                               std::vector<uint8_t> block(1 << 20, 0x55);
                               for (int i = 0; i < 300; ++i) {
                                   const ssize_t done = ::write(fd, block.data(), block.size());
                                   if (done <= 0) break;
                                   fed += size_t(done);
                               }
                           },
                           image, error),
              LoadStatus::tooLarge);
    EXPECT_NE(error.find("give it as a file"), std::string::npos) << error;
    EXPECT_LT(fed, size_t(MAX_STREAM_BYTES) + (2u << 20));

    // A device of no kind of picture is refused on its first bytes.
    EXPECT_EQ(loadImage("/dev/zero", {}, image, &error), LoadStatus::badData);
    EXPECT_NE(error.find("not a picture"), std::string::npos) << error;
}

TEST_F(ImageLoad, LoadsFailingAtOnceEachGiveTheirOwnReason) {
    const std::vector<std::string> damaged = writeCutTestImages(dir_.string(), quarters(64, 64));
    ASSERT_FALSE(damaged.empty());
    // Each file's reason when it is loaded alone.
    std::vector<std::string> alone(damaged.size());
    for (size_t i = 0; i < damaged.size(); ++i) {
        RgbImage image;
        ASSERT_NE(loadImage(damaged[i], {}, image, &alone[i]), LoadStatus::ok) << damaged[i];
    }
    for (int round = 0; round < 8; ++round) {
        std::vector<std::string> together(damaged.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < damaged.size(); ++i) {
            threads.emplace_back([&, i] {
                RgbImage image;
                loadImage(damaged[i], {}, image, &together[i]);
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (size_t i = 0; i < damaged.size(); ++i) EXPECT_EQ(together[i], alone[i]) << damaged[i];
    }
}

}  // namespace
