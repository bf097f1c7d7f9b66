// The DOSBox harness's host side: makes the test pictures behind the real
// viewer, and compares a DOSBox screenshot with the model's screen.
//
//   dosbox_pictures make VIEWER.EXE OUTDIR   writes every picture of the table
//   dosbox_pictures compare DOSBOX.png MODEL.png
//        0 when the pixels agree; 1 with the first difference on stdout.
//        DOSBox doubles the lines of 200-line modes (and shows mode 13h
//        at 640x400 on some machines): a capture exactly twice as high (and
//        twice as wide) as the model's screen is halved before comparing.
//        --monochrome compares lit and dark pixels only; --rgb565 compares
//        the 5, 6 and 5 top bits of red, green and blue, for a capture made
//        through 16-bit colour.
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/lib/output_file.h"
#include "tools/lib/picture_file.h"
#include "tools/lib/screen_png.h"

namespace {

// A 32-bit xorshift: the same pixels on every run.
struct Noise {
    uint32_t state = 0x12345678;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Colour ramps in 256 entries: dark blue to orange to white, the kind of
// palette a photograph gets.
std::array<uint8_t, 768> photoPalette() {
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[i * 3 + 0] = uint8_t(i < 128 ? i * 2 : 255);
        palette[i * 3 + 1] = uint8_t(i < 64 ? 0 : i < 192 ? (i - 64) * 2 : 255);
        palette[i * 3 + 2] = uint8_t(i < 64 ? 64 + i * 2 : i < 192 ? 192 - (i - 64) : (i - 192) * 4);
    }
    return palette;
}

// Sixteen colours that all differ, as the EGA and VGA 16-colour modes show
// them (steps of 0x55 after the reduction to 2 bits on the EGA).
std::array<uint8_t, 768> sixteenPalette() {
    static const uint8_t colours[16][3] = {
        {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
        {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
        {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
        {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
    };
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) palette[i * 3 + c] = colours[i][c];
    return palette;
}

// Smooth shading with grainy noise and flat patches: long runs in places,
// many literal bytes elsewhere, values above 0xBF (coded as runs of one).
PictureSpec photo(int width, int height, bool runLength) {
    PictureSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bitsPerPixel = 8;
    spec.runLength = runLength;
    spec.palette = photoPalette();
    spec.pixels.resize(size_t(width) * height);
    Noise noise;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int shade = (x * 3 + y * 2) / 5;
            bool flat = ((x / 80) + (y / 60)) % 3 == 0;
            int grain = flat ? 0 : int(noise.next() % 9) - 4;
            spec.pixels[size_t(y) * width + x] = uint8_t((flat ? (x / 80) * 40 : shade + grain) & 0xFF);
        }
    }
    // A frame of distinct colours marks the edges: cuts and offsets show.
    for (int x = 0; x < width; ++x) {
        spec.pixels[x] = 0xF0;
        spec.pixels[size_t(height - 1) * width + x] = 0x30;
    }
    for (int y = 0; y < height; ++y) {
        spec.pixels[size_t(y) * width] = 0xE0;
        spec.pixels[size_t(y) * width + width - 1] = 0x50;
    }
    return spec;
}

// Bands, checks and diagonals in 2^bits colours (or two for 1 bit).
PictureSpec pattern(int width, int height, int bits, bool runLength) {
    PictureSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bitsPerPixel = bits;
    spec.runLength = runLength;
    spec.palette = sixteenPalette();
    spec.pixels.resize(size_t(width) * height);
    int colours = bits == 1 ? 2 : 1 << bits;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int value;
            if (y < height / 3) value = x * colours / width;                  // bands
            else if (y < 2 * height / 3) value = ((x / 8) ^ (y / 8)) & 1 ? (x / 40) : 0;  // checks
            else value = ((x + y) / 6) + (x * y % 7 == 0);                    // diagonals, speckle
            spec.pixels[size_t(y) * width + x] = uint8_t(value % colours);
        }
    }
    for (int x = 0; x < width; ++x) spec.pixels[x] = uint8_t(colours - 1);
    for (int y = 0; y < height; ++y) spec.pixels[size_t(y) * width + width - 1] = uint8_t(colours - 1);
    return spec;
}

// The header's share of a picture whose code is written here by hand: 256
// colours of the photo palette, run-length coded.
PictureSpec handCoded(int width, int height) {
    PictureSpec spec;
    spec.width = width;
    spec.height = height;
    spec.palette = photoPalette();
    return spec;
}

// Flat blocks 40 pixels wide and 30 lines high in 256 colours: nearly all
// runs, values above 0xBF among them. The code is written by hand where the
// maker's coder would not: every third line ends with a run of 63 that
// reaches past the line's end (its surplus is dropped, the next line starts
// after it), and every fifth line begins with a run of 0.
std::vector<uint8_t> flatFile(const std::vector<uint8_t>& viewerImage) {
    const PictureSpec spec = handCoded(640, 480);
    std::vector<uint8_t> data;
    for (int y = 0; y < spec.height; ++y) {
        std::vector<uint8_t> line(size_t(spec.width));
        for (int x = 0; x < spec.width; ++x) line[size_t(x)] = uint8_t((x / 40) * 7 + (y / 30) * 29);
        std::vector<uint8_t> code = runLengthEncodeLine(line.data(), line.size());
        if (y % 5 == 0) code.insert(code.begin(), {0xC0, 0x33});
        if (y % 3 == 0) code[code.size() - 2] = 0xFF;  // the last block is a run of 40
        data.insert(data.end(), code.begin(), code.end());
    }
    return buildPictureFile(viewerImage, makeHeader(spec), spec.palette, data);
}

// Writes one line's run-length code by hand, x counting the bytes that have
// come out so far.
struct LineCoder {
    Noise& noise;
    std::vector<uint8_t>& code;
    int x = 0;

    void literal() {
        code.push_back(uint8_t(noise.next() % 0xC0));
        ++x;
    }
    void run(int count, uint8_t value) {
        code.push_back(uint8_t(0xC0 | count));
        code.push_back(value);
        x += count;
    }
    // Literals and runs of 0 to 63 (values from 0xC0 up among them) that
    // end exactly at `end`.
    void mixed(int end) {
        while (x < end) {
            uint32_t r = noise.next();
            if (r % 3) {
                literal();
            } else {
                int count = int(r >> 8) % 64;
                run(count < end - x ? count : end - x, uint8_t(r >> 16));
            }
        }
    }
    // 100 literals, runs of 0 until the code reaches `offset` of the
    // segment it is read from (`segmentStart` in the image, where the
    // picture's data begins at IMAGE_DATA_OFFSET), then literals to the
    // line's end.
    void zeroRunsUpTo(size_t segmentStart, size_t offset) {
        while (x < 100) literal();
        while (IMAGE_DATA_OFFSET + code.size() - segmentStart < offset) run(0, 0x55);
        while (x < 640) literal();
    }
};

// 800 bytes a line in 256 colours, longer than any screen line: every line
// is cut, and the code is written so that each way a code can meet an edge
// happens somewhere. Runs reach across x = 320 (mode 13h's edge) and x = 640
// (the super VGA edge); the lines that reach a 64 KB bank's end on a
// 640-byte screen (102, 204, 307, 409) have a run across it, a literal as
// the bank's last byte, a run that ends with it and a run of 63 across it;
// lines end with a run past their end, a run to the end exactly, literals,
// or a run of 0 and then a run past the end. The last line (479) is 65,540
// bytes of runs of 0: its code reads round the end of its 64 KB, where a run
// of 0 ends the line.
std::vector<uint8_t> edgesFile(const std::vector<uint8_t>& viewerImage) {
    const PictureSpec spec = handCoded(800, 480);
    Noise noise;
    std::vector<uint8_t> data;
    for (int y = 0; y < spec.height - 1; ++y) {
        LineCoder line{noise, data};
        // The bank's end on the lines that reach one.
        if (y == 307) line.mixed(120), line.run(8, 0xE5), line.literal();  // a run that ends at 128
        if (y == 102) line.mixed(250), line.run(20, 0xC7);                 // a run across 256
        line.mixed(300);
        line.run(40, uint8_t(y));
        if (y == 204) line.mixed(511), line.literal(), line.run(5, 0x11);  // a literal as the last byte, 511
        if (y == 409) line.mixed(380), line.run(63, 0xF3);                 // a run of 63 across 384
        line.mixed(620);
        line.run(40, uint8_t(~y));
        line.mixed(790);
        switch (y % 4) {
        case 0: line.run(63, 0x9A); break;
        case 1: line.run(10, 0xC3); break;
        case 2: line.mixed(800); break;
        default: line.run(0, 0x44), line.run(30, 0x21); break;
        }
    }
    for (int i = 0; i < 32770; ++i) data.insert(data.end(), {0xC0, 0x00});
    return buildPictureFile(viewerImage, makeHeader(spec), spec.palette, data);
}

// Mode 13h's 320 x 200, every line as wide as the screen, so that each is
// drawn whole: the photo's lines, but the last is 65,540 bytes of runs of 0,
// whose code reads round the end of its 64 KB, where a run of 0 ends it.
std::vector<uint8_t> wrapFile(const std::vector<uint8_t>& viewerImage) {
    PictureSpec spec = photo(320, 200, true);
    std::vector<uint8_t> data;
    for (int y = 0; y < spec.height - 1; ++y) {
        std::vector<uint8_t> code = runLengthEncodeLine(&spec.pixels[size_t(y) * 320], 320);
        data.insert(data.end(), code.begin(), code.end());
    }
    for (int i = 0; i < 32770; ++i) data.insert(data.end(), {0xC0, 0x00});
    return buildPictureFile(viewerImage, makeHeader(spec), spec.palette, data);
}

// 640 x 480 in 256 colours, every line as wide as the screen, for the loop
// that takes four codes at a time. Each line is streaks of 0 to 11 literals,
// each ended by a run (so that a group of four meets its run code at each of
// its four places, and a run starts at odd and even offsets), runs of 1 to
// 63 among them those of 48 and more that are written in words, an odd or
// even count from an odd or even offset. The lines end in turn with a run
// and 1 to 9 literals (tails of 0 to 3 bytes after the last group), a short
// or long run to the end exactly, a short or long run past it, or a short or
// long run that leaves 1 to 3 bytes and then literals. Every seventh line has
// a run of 0 after its first streak, which hands the rest of it to the loop
// byte by byte. Line 477 is literals, runs of 0 up to offset 0xFD00 of its
// segment and literals; line 478, the last (the picture is 479 lines high),
// starts past offset 0xF000 there, where line 477's code ended, and its code
// reads round the segment's end: four codes read as one across it would show.
std::vector<uint8_t> fourAtATimeFile(const std::vector<uint8_t>& viewerImage) {
    const PictureSpec spec = handCoded(640, 479);
    static const int counts[] = {1, 2, 3, 4, 7, 8, 16, 47, 48, 49, 50, 62, 63};
    Noise noise;
    std::vector<uint8_t> data;
    size_t lastStart = 0;
    for (int y = 0; y < 477; ++y) {
        lastStart = data.size();
        LineCoder line{noise, data};
        for (int i = 0; line.x < 480; ++i) {
            for (int k = (y + i) % 12; k > 0; --k) line.literal();
            if (i == 0 && y % 7 == 3) line.run(0, 0x77);
            line.run(counts[(y * 5 + i) % 13], uint8_t(noise.next()));
        }
        int ending = y % 16, left = (y / 16) % 3 + 1;
        if (ending <= 8) {
            while (line.x < 640 - 9 - (ending + 1)) line.literal();
            line.run(9, 0xC9);
            while (line.x < 640) line.literal();
        } else if (ending <= 11) {
            int count = ending == 9 ? 5 : ending == 10 ? 48 : 63;
            while (line.x < 640 - count) line.literal();
            line.run(count, 0xD3);
        } else if (ending <= 13) {
            int count = ending == 12 ? 20 : 63, past = ending == 12 ? 10 : 13;
            while (line.x < 640 - count + past) line.literal();
            line.run(count, 0xE7);
        } else {
            int count = ending == 14 ? 6 : 50;
            while (line.x < 640 - count - left) line.literal();
            line.run(count, 0xF1);
            while (line.x < 640) line.literal();
        }
    }
    // A line's code is read from the paragraph of the line before's start.
    size_t segmentStart = (IMAGE_DATA_OFFSET + lastStart) & ~size_t(15);
    LineCoder{noise, data}.zeroRunsUpTo(segmentStart, 0xFD00);
    LineCoder last{noise, data};
    while (last.x < 640) last.literal();
    return buildPictureFile(viewerImage, makeHeader(spec), spec.palette, data);
}

// One 640-byte line: literals, runs of 0 up to offset 0xFF00 and literals
// that read round the end of the 64 KB: a run of 0 hands the four-at-a-time
// loop's line to the loop byte by byte, whose reads wrap to offset 0.
std::vector<uint8_t> zeroThenWrapFile(const std::vector<uint8_t>& viewerImage) {
    const PictureSpec spec = handCoded(640, 1);
    Noise noise;
    std::vector<uint8_t> data;
    LineCoder{noise, data}.zeroRunsUpTo(0, 0xFF00);
    return buildPictureFile(viewerImage, makeHeader(spec), spec.palette, data);
}

struct PictureEntry {
    const char* name;  // 8.3 file name
    PictureSpec spec;
};

std::vector<PictureEntry> pictureTable() {
    return {
        {"P8BIG.EXE", photo(640, 480, true)},     // needs the super VGA probe; data over 64 KB
        {"P8STOR.EXE", photo(640, 480, false)},   // stored, 300 KB
        {"P8HUGE.EXE", photo(800, 600, true)},    // cut at the right and bottom
        {"P8SMALL.EXE", photo(200, 120, true)},   // no probe: mode 13h in the top left corner
        {"P8MID.EXE", photo(320, 200, true)},     // mode 13h, whole screen
        {"P4VGA.EXE", pattern(640, 480, 4, true)},   // mode 12h
        {"P4BIG.EXE", pattern(700, 520, 4, false)},  // mode 12h, cut
        {"P3VGA.EXE", pattern(600, 400, 3, true)},   // three planes
        {"P4EGA.EXE", pattern(640, 350, 4, true)},   // mode 10h
        {"P1CGA.EXE", pattern(640, 200, 1, true)},   // mode 6
        {"P1HER.EXE", pattern(720, 348, 1, true)},   // Hercules graphics
    };
}

int make(const std::string& viewerPath, const std::string& outDir) {
    std::vector<uint8_t> viewerFile, image;
    std::string error;
    if (!readFileBytes(viewerPath, viewerFile, &error) || !viewerImageFromFile(viewerFile, image, &error)) {
        fprintf(stderr, "dosbox_pictures: %s\n", error.c_str());
        return 1;
    }
    for (const PictureEntry& entry : pictureTable()) {
        std::vector<uint8_t> file = buildPictureFile(image, entry.spec);
        if (!writeOutputFile(outDir + "/" + entry.name, file, &error)) {
            fprintf(stderr, "dosbox_pictures: %s\n", error.c_str());
            return 1;
        }
    }
    if (!writeOutputFile(outDir + "/P8FLAT.EXE", flatFile(image), &error) ||
        !writeOutputFile(outDir + "/P8EDGE.EXE", edgesFile(image), &error) ||
        !writeOutputFile(outDir + "/P8WRAP.EXE", wrapFile(image), &error) ||
        !writeOutputFile(outDir + "/P8FOUR.EXE", fourAtATimeFile(image), &error) ||
        !writeOutputFile(outDir + "/P8ZERO.EXE", zeroThenWrapFile(image), &error)) {
        fprintf(stderr, "dosbox_pictures: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Every other line (and column) of a capture shown at twice the size.
ScreenImage halved(const ScreenImage& image, bool columns) {
    ScreenImage out = image;
    out.width = columns ? image.width / 2 : image.width;
    out.height = image.height / 2;
    out.pixels.clear();
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(image.pixels[size_t(y) * 2 * image.width + (columns ? x * 2 : x)]);
    return out;
}

// A monochrome screen as lit or dark: emulators draw the lit pixels in
// colours of their own.
void toLitOrDark(ScreenImage& image) {
    for (uint32_t& pixel : image.pixels) pixel = (pixel & 0xFFFFFF) ? 0xFFFFFF : 0;
}

// A screen as 16-bit colour keeps it: 5 bits of red, 6 of green, 5 of blue.
void toRgb565(ScreenImage& image) {
    for (uint32_t& pixel : image.pixels) pixel &= 0xF8FCF8;
}

enum class Compare { Exact, Monochrome, Rgb565 };

int compare(const std::string& dosboxPath, const std::string& modelPath, Compare how) {
    ScreenImage dosbox, model;
    std::string error;
    if (!readPng(dosboxPath, dosbox, &error) || !readPng(modelPath, model, &error)) {
        printf("%s\n", error.c_str());
        return 1;
    }
    if (dosbox.height == model.height * 2) dosbox = halved(dosbox, dosbox.width == model.width * 2);
    if (dosbox.width != model.width || dosbox.height != model.height) {
        printf("size: DOSBox %dx%d, model %dx%d\n", dosbox.width, dosbox.height, model.width, model.height);
        return 1;
    }
    if (how == Compare::Monochrome) {
        toLitOrDark(dosbox);
        toLitOrDark(model);
    } else if (how == Compare::Rgb565) {
        toRgb565(dosbox);
        toRgb565(model);
    }
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < model.pixels.size(); ++i) {
        if ((dosbox.pixels[i] & 0xFFFFFF) != (model.pixels[i] & 0xFFFFFF) && differing++ == 0) first = i;
    }
    if (differing == 0) return 0;
    printf("%zu pixels differ; first at (%zu, %zu): DOSBox %06X, model %06X\n", differing, first % model.width,
           first / model.width, unsigned(dosbox.pixels[first] & 0xFFFFFF), unsigned(model.pixels[first] & 0xFFFFFF));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "make") return make(args[1], args[2]);
    if (args.size() == 3 && args[0] == "compare") return compare(args[1], args[2], Compare::Exact);
    if (args.size() == 4 && args[0] == "compare" && args[3] == "--monochrome")
        return compare(args[1], args[2], Compare::Monochrome);
    if (args.size() == 4 && args[0] == "compare" && args[3] == "--rgb565")
        return compare(args[1], args[2], Compare::Rgb565);
    fprintf(stderr, "usage: dosbox_pictures make VIEWER.EXE OUTDIR | compare DOSBOX.png MODEL.png "
                    "[--monochrome | --rgb565]\n");
    return 64;
}
