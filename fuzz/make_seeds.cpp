// Writes the seed corpus of every fuzz target: make_seeds DIR gives
// DIR/viewer, DIR/decoder, DIR/picture_file, DIR/make and DIR/page_jpeg,
// each a folder of inputs made by our own code: pictures of every kind and
// depth, cut and odd headers, command tails, modelled cards with their VESA
// knobs, line codes, PNGs of every colour type and bit depth, and JPEGs.
#include <errno.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <png.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_inputs.h"
#include "tests/support/dos_format_writer.h"
#include "tools/lib/image_load.h"
#include "tools/lib/picture_file.h"

namespace {

std::string g_folder;

void makeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        perror(path.c_str());
        exit(1);
    }
}

void writeSeed(const std::string& target, int number, const std::vector<uint8_t>& bytes) {
    char name[32];
    snprintf(name, sizeof name, "/seed-%03d", number);
    std::string path = g_folder + "/" + target + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) || fclose(file)) {
        perror(path.c_str());
        exit(1);
    }
}

// A picture with runs that shift from line to line, and a palette whose
// entries all differ.
PictureSpec pattern(int width, int height, int bits, bool runLength) {
    PictureSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bitsPerPixel = bits;
    spec.runLength = runLength;
    const int colours = bits >= 8 ? 256 : 1 << bits;
    spec.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) spec.pixels[size_t(y) * width + x] = uint8_t((x / 5 + y * 3 + x * y / 7) % colours);
    for (int i = 0; i < 256; ++i) {
        spec.palette[size_t(i) * 3] = uint8_t(i * 37);
        spec.palette[size_t(i) * 3 + 1] = uint8_t(255 - i);
        spec.palette[size_t(i) * 3 + 2] = uint8_t(i * 11 + 64);
    }
    return spec;
}

ViewerCase wrapped(const PictureSpec& spec) {
    ViewerCase run;
    run.wrap = true;
    run.header = makeHeader(spec);
    run.palette.assign(spec.palette.begin(), spec.palette.begin() + (spec.bitsPerPixel > 4 ? 768 : 48));
    run.data = encodePictureData(spec);
    return run;
}

void setTail(ViewerCase& run, const std::string& tail) {
    run.tail.assign(tail.begin(), tail.end());
    run.tailLength = uint8_t(tail.size());
}

void viewerSeeds() {
    int n = 0;
    const PictureSpec pictures[] = {
        pattern(16, 8, 1, true),   pattern(16, 8, 1, false), pattern(24, 6, 2, true),  pattern(24, 6, 3, false),
        pattern(40, 10, 4, true),  pattern(32, 8, 8, true),  pattern(32, 8, 8, false), pattern(330, 3, 8, true),
        pattern(640, 2, 8, false), pattern(8, 2, 8, true),
    };
    const CardKind cards[] = {CardKind::None, CardKind::Cga,     CardKind::Hercules, CardKind::Ega,
                              CardKind::Vga,  CardKind::Paradise, CardKind::Ati,      CardKind::Trident,
                              CardKind::Tseng, CardKind::Oak,     CardKind::Vesa};
    const char* tails[] = {"", " /VGA", " /W01 /KEY", " /FAD /W00", " /DIS /W00", " /VSA /W00", " /TNG /w02",
                           " /CGA", " /HER /EGA", " /VER", " ?", " /PAR /ATI /TRI /OAK /W0"};
    // Every card with every picture, the tails in turn.
    int t = 0;
    for (CardKind card : cards) {
        for (const PictureSpec& spec : pictures) {
            ViewerCase run = wrapped(spec);
            run.card.kind = card;
            setTail(run, tails[t++ % (sizeof tails / sizeof tails[0])]);
            run.keys.push_back(ScriptedKey{0x1B, 0x01, -1});
            writeSeed("viewer", n++, viewerInput(run));
        }
    }
    // The VESA BIOS's odd answers, on a large 8-bit picture that probes for it.
    struct Knobs {
        int granularityKb, windowSizeKb, bytesPerScanLine, yResolution;
        bool windowFunction, listHas0101, listTerminated, infoFails;
    };
    const Knobs knobs[] = {
        {64, 64, 640, 480, true, true, true, false},   {0, 64, 640, 480, true, true, true, false},
        {4, 64, 640, 480, false, true, true, false},   {16, 32, 1024, 480, true, true, true, false},
        {64, 64, 0, 0, true, true, true, false},       {64, 64, 640, 600, true, true, true, false},
        {64, 64, 65535, 65535, true, true, true, false}, {64, 64, 640, 480, true, false, false, false},
        {64, 64, 640, 480, true, true, false, false},  {64, 64, 640, 480, true, true, true, true},
        {3, 48, 700, 100, true, true, true, false},
    };
    for (const Knobs& k : knobs) {
        ViewerCase run = wrapped(pattern(640, 4, 8, true));
        run.card.kind = CardKind::Vesa;
        run.card.vesa = VesaKnobs{k.granularityKb, k.windowSizeKb, k.bytesPerScanLine, k.yResolution,
                                  k.windowFunction, k.listHas0101, k.listTerminated, k.infoFails};
        setTail(run, n % 2 ? " /W00" : "");
        run.renderScreen = true;
        writeSeed("viewer", n++, viewerInput(run));
    }
    // Headers that describe no picture, or one the data does not hold.
    struct Odd {
        int16_t width, height, bytesPerLine, bitsPerPixel;
        uint16_t encoding;
    };
    const Odd odd[] = {{16, 8, 2, 0, 2},      {16, 8, 2, -1, 2},     {16, 8, 16, 9, 2},   {16, 8, 16, 16, 0},
                       {-1, 8, 2, 1, 2},      {16, -1, 2, 1, 2},     {16, 0, 2, 1, 2},    {16, 8, -1, 8, 2},
                       {16, 8, 32767, 8, 0},  {32767, 32767, 32767, 8, 2}, {-32768, 4, 4, 4, 2}, {16, 8, 0, 8, 2}};
    for (const Odd& o : odd) {
        ViewerCase run = wrapped(pattern(16, 8, 8, true));
        run.header.width = o.width;
        run.header.height = o.height;
        run.header.bytesPerLine = o.bytesPerLine;
        run.header.bitsPerPixel = o.bitsPerPixel;
        run.header.encoding = o.encoding;
        run.card.kind = n % 3 ? CardKind::Vga : CardKind::Tseng;
        setTail(run, n % 2 ? " /FAD /W00" : "");
        writeSeed("viewer", n++, viewerInput(run));
    }
    // Data cut short, a run over the line's end, zero-count runs.
    {
        ViewerCase run = wrapped(pattern(32, 8, 8, true));
        run.data.resize(run.data.size() / 3);
        writeSeed("viewer", n++, viewerInput(run));
        run.data = {0xFF, 0x11, 0xC0, 0x22, 0xC0, 0xC0, 0x05};
        writeSeed("viewer", n++, viewerInput(run));
    }
    // Tails: 127 characters, a length byte that says more than there is.
    {
        ViewerCase run = wrapped(pattern(16, 8, 1, true));
        std::string tail;
        while (tail.size() < MAX_TAIL_BYTES) tail += " /W9";
        tail.resize(MAX_TAIL_BYTES);
        setTail(run, tail);
        writeSeed("viewer", n++, viewerInput(run));
        tail.replace(tail.size() - 3, 3, "/VG");
        setTail(run, tail);
        run.tailLength = 0xFF;
        writeSeed("viewer", n++, viewerInput(run));
        setTail(run, " /W05 /KEY");
        run.keys = {ScriptedKey{'x', 0x2D, 20}, ScriptedKey{'y', 0x15, 3}};
        writeSeed("viewer", n++, viewerInput(run));
    }
    // Whole files: one as picexe writes it, one cut after the DOS header,
    // one whose header declares more pages than the file has.
    {
        ViewerCase run;
        run.wrap = false;
        run.file = buildPictureFile(pattern(40, 10, 4, true));
        writeSeed("viewer", n++, viewerInput(run));
        std::vector<uint8_t> whole = run.file;
        run.file.resize(DOS_HEADER_BYTES + 40);
        writeSeed("viewer", n++, viewerInput(run));
        run.file = whole;
        run.file[4] = 0xFF;
        writeSeed("viewer", n++, viewerInput(run));
    }
    printf("viewer: %d seeds\n", n);
}

void decoderSeeds() {
    int n = 0;
    auto seed = [&](DecoderVariant variant, uint16_t lineLength, uint16_t storeLength, uint16_t destination,
                    std::vector<uint8_t> code, uint16_t bank = 0xFFFF, bool fill = false) {
        DecoderCase run;
        run.variant = variant;
        run.lineLength = lineLength;
        run.storeLength = storeLength;
        run.destination = destination;
        run.code = std::move(code);
        run.bank = bank;
        run.fill = fill;
        run.entryBank = uint8_t(bank + 1);
        run.entryMayCross = destination >= 0xFD80;
        run.entryRunLength = variant != DecoderVariant::copyLine && variant != DecoderVariant::copyLineCrossing;
        writeSeed("decoder", n++, decoderInput(run));
    };
    std::vector<uint8_t> flat;  // 640 bytes of 0x21: ten runs of 63 and one of 10
    for (int i = 0; i < 10; ++i) flat.insert(flat.end(), {0xFF, 0x21});
    flat.insert(flat.end(), {0xCA, 0x21});
    std::vector<uint8_t> literals;
    for (int i = 0; i < 700; ++i) literals.push_back(uint8_t(i % 0xC0));
    const DecoderVariant variants[] = {DecoderVariant::decodeLine, DecoderVariant::copyLine,
                                       DecoderVariant::decodeLineCrossing, DecoderVariant::copyLineCrossing,
                                       DecoderVariant::bankedLine};
    for (DecoderVariant v : variants) {
        seed(v, 4, 4, 0, {0xC6, 0x05, 0x07});
        seed(v, 640, 640, 0x1000, flat);
        seed(v, 640, 320, 0x0000, literals);
        seed(v, 640, 640, 0xFF00, literals, 0);
        seed(v, 640, 640, 0xFD80, flat, 3);
        seed(v, 100, 80, 0x0010, literals);
        seed(v, 0, 0, 0x0000, {0xC0, 0x12, 0x34});
        seed(v, 0xFFFF, 640, 0x0000, {0xC0, 0x33, 0xC1, 0xC7, 0x01});
        seed(v, 8, 8, 0xFFFC, {0xC0, 0xC0, 0xC0, 0xC0, 0x01, 0x02}, 0xFE);
        seed(v, 640, 640, 0x0000, {0xC0, 0xC0}, 0xFFFF, true);
        seed(v, 0xFFFF, 0xFFFF, 0x8000, {0xFF, 0x5A, 0xC0, 0x01}, 5, true);
    }
    printf("decoder: %d seeds\n", n);
}

void pictureFileSeeds() {
    int n = 0;
    const PictureSpec pictures[] = {
        pattern(16, 8, 1, true),  pattern(21, 5, 1, false), pattern(24, 6, 2, true), pattern(24, 6, 3, false),
        pattern(40, 10, 4, true), pattern(33, 7, 8, true),  pattern(33, 7, 8, false),
    };
    for (const PictureSpec& spec : pictures) writeSeed("picture_file", n++, buildPictureFile(spec));
    std::vector<uint8_t> file = buildPictureFile(pattern(33, 7, 8, true));
    auto header = [&](size_t field, int16_t value) {
        std::vector<uint8_t> odd = file;
        memcpy(odd.data() + DOS_HEADER_BYTES + IMAGE_HEADER_OFFSET + field, &value, 2);
        writeSeed("picture_file", n++, odd);
    };
    header(offsetof(PictureHeader, bitsPerPixel), 0);
    header(offsetof(PictureHeader, bitsPerPixel), 9);
    header(offsetof(PictureHeader, bitsPerPixel), -3);
    header(offsetof(PictureHeader, width), -1);
    header(offsetof(PictureHeader, height), 32767);
    header(offsetof(PictureHeader, bytesPerLine), -640);
    header(offsetof(PictureHeader, bytesPerLine), 32767);
    header(offsetof(PictureHeader, encoding), 7);
    std::vector<uint8_t> cut = file;
    cut.resize(file.size() - 20);
    writeSeed("picture_file", n++, cut);
    cut.resize(DOS_HEADER_BYTES + 0x100);
    writeSeed("picture_file", n++, cut);
    writeSeed("picture_file", n++, {'M', 'Z'});
    writeSeed("picture_file", n++, {});
    std::vector<uint8_t> otherHeader = file;
    otherHeader[8] = 0x10;
    writeSeed("picture_file", n++, otherHeader);
    std::vector<uint8_t> creator = file;
    memset(creator.data() + DOS_HEADER_BYTES + IMAGE_HEADER_OFFSET + offsetof(PictureHeader, creatorText), 0xE9,
           CREATOR_TEXT_BYTES);
    writeSeed("picture_file", n++, creator);
    printf("picture_file: %d seeds\n", n);
}

struct PngOut {
    jmp_buf jump;
    std::vector<uint8_t> bytes;
};

void pngFail(png_structp png, png_const_charp) { longjmp(static_cast<PngOut*>(png_get_error_ptr(png))->jump, 1); }
void pngWrite(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<PngOut*>(png_get_io_ptr(png));
    out->bytes.insert(out->bytes.end(), data, data + length);
}
void pngFlush(png_structp) {}

// A PNG of the given colour type and depth with a pattern in every channel.
std::vector<uint8_t> makePng(int width, int height, int colourType, int depth, bool interlaced, bool transparency) {
    PngOut out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, pngFail, nullptr);
    png_infop info = png_create_info_struct(png);
    const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3
                         : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                    : 1;
    const size_t rowBytes = (size_t(width) * channels * depth + 7) / 8;
    std::vector<uint8_t> pixels(rowBytes * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 29 + i / rowBytes * 53);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * rowBytes;
    if (setjmp(out.jump)) {
        fprintf(stderr, "make_seeds: libpng refused a PNG\n");
        exit(1);
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3)};
        png_set_PLTE(png, info, palette, 1 << depth);
        if (transparency) {
            png_byte alpha[4] = {0, 128, 255, 64};
            png_set_tRNS(png, info, alpha, 4 < (1 << depth) ? 4 : 1 << depth, nullptr);
        }
    } else if (transparency && (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB)) {
        png_color_16 key{};
        key.gray = key.red = 1;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.bytes;
}

void makeSeeds() {
    int n = 0;
    struct Kind {
        int colourType, depth;
        bool interlaced, transparency;
    };
    const Kind kinds[] = {
        {PNG_COLOR_TYPE_GRAY, 1, false, false},       {PNG_COLOR_TYPE_GRAY, 2, false, true},
        {PNG_COLOR_TYPE_GRAY, 4, false, false},       {PNG_COLOR_TYPE_GRAY, 8, true, false},
        {PNG_COLOR_TYPE_GRAY, 16, false, false},      {PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {PNG_COLOR_TYPE_PALETTE, 2, false, true},     {PNG_COLOR_TYPE_PALETTE, 4, true, false},
        {PNG_COLOR_TYPE_PALETTE, 8, false, true},     {PNG_COLOR_TYPE_RGB, 8, false, false},
        {PNG_COLOR_TYPE_RGB, 16, false, true},        {PNG_COLOR_TYPE_RGB, 8, true, false},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false}, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
    };
    const int sizes[][2] = {{1, 1}, {7, 5}, {16, 16}, {33, 9}, {64, 2}};
    const int bits[] = {1, 2, 3, 4, 8};
    const char* dithers[] = {"fs", "ordered", "none"};
    int k = 0;
    for (const Kind& kind : kinds) {
        for (const auto& size : sizes) {
            MakeCase run;
            run.bits = bits[k % 5];
            run.dither = dithers[k % 3];
            run.stored = k % 4 == 1;
            run.ega = k % 7 == 2 && run.bits <= 4;
            if (k % 5 == 3) {
                run.resizeWidth = 1 + k % 40;
                run.resizeHeight = 1 + k % 23;
            }
            run.background = k % 2 ? "FF8000" : "000000";
            run.png = makePng(size[0], size[1], kind.colourType, kind.depth, kind.interlaced, kind.transparency);
            writeSeed("make", n++, makeInput(run));
            ++k;
        }
    }
    // A PNG cut short, and one whose IHDR asks for more than picexe takes.
    MakeCase run;
    run.png = makePng(16, 16, PNG_COLOR_TYPE_RGB, 8, false, false);
    run.png.resize(run.png.size() / 2);
    writeSeed("make", n++, makeInput(run));
    run.png = makePng(40000, 1, PNG_COLOR_TYPE_GRAY, 1, false, false);
    writeSeed("make", n++, makeInput(run));
    // BMP, PCX and TGA, which only their own module reads.
    TestImage pattern{12, 7, {}};
    for (int i = 0; i < 12 * 7 * 3; ++i) pattern.rgb.push_back(uint8_t(i * 37 + (i / 36) * 90));
    for (const std::vector<uint8_t>& bitmap : {bmpFile(pattern, 24), bmpFile(pattern, 8), pcxFile(pattern, 1),
                                               pcxFile(pattern, 3), tgaFile(pattern, false), tgaFile(pattern, true)}) {
        run.png = bitmap;
        writeSeed("make", n++, makeInput(run));
    }
    printf("make: %d seeds\n", n);
}

// JPEGs written by the image library from a gradient, each with the size
// to scale it to: reduced by 8, by 2 and not at all while decoding,
// enlarged, and one cut short.
void pageJpegSeeds() {
    struct Seed {
        int width, height, outWidth, outHeight;
        bool cut;
    } seeds[] = {{256, 192, 16, 12, false}, {96, 64, 24, 16, false}, {40, 30, 40, 30, false},
                 {20, 10, 100, 60, false}, {64, 64, 32, 32, true}};
    int n = 0;
    for (const Seed& seed : seeds) {
        RgbImage image{seed.width, seed.height, {}};
        for (int y = 0; y < seed.height; ++y) {
            for (int x = 0; x < seed.width; ++x) {
                image.rgb.insert(image.rgb.end(), {uint8_t(x * 255 / seed.width), uint8_t(y * 255 / seed.height),
                                                   uint8_t((x ^ y) & 0x80 ? 200 : 40)});
            }
        }
        std::vector<uint8_t> jpeg;
        std::string error;
        if (!encodeImage("seed.jpg", image, jpeg, &error)) {
            fprintf(stderr, "make_seeds: %s\n", error.c_str());
            exit(1);
        }
        if (seed.cut) jpeg.resize(jpeg.size() / 2);
        std::vector<uint8_t> input = {uint8_t(seed.outWidth - 1), uint8_t(seed.outHeight - 1)};
        input.insert(input.end(), jpeg.begin(), jpeg.end());
        writeSeed("page_jpeg", n++, input);
    }
    printf("page_jpeg: %d seeds\n", n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_seeds DIR\n");
        return 64;
    }
    g_folder = argv[1];
    makeFolder(g_folder);
    for (const char* target : {"viewer", "decoder", "picture_file", "make", "page_jpeg"}) {
        makeFolder(g_folder + "/" + target);
    }
    viewerSeeds();
    decoderSeeds();
    pictureFileSeeds();
    makeSeeds();
    pageJpegSeeds();
    return 0;
}
