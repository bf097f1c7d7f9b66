// Fuzz inputs taken apart and put together (fuzz/fuzz_inputs.h).
#include "fuzz/fuzz_inputs.h"

#include <string.h>

#include <algorithm>
#include <array>

#include "tools/lib/picture_file.h"

// Named rather than anonymous: the regression test compiles this file in
// one unit with others.
namespace fuzz_input_detail {

// Bytes off the front of the input; past its end every byte reads 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t word() {
        uint16_t low = byte();
        return uint16_t(low | (byte() << 8));
    }
    std::vector<uint8_t> bytes(size_t count) {
        count = std::min(count, size_ - at_);
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + count);
        at_ += count;
        return out;
    }
    std::vector<uint8_t> rest() { return bytes(size_ - at_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class Writer {
public:
    void byte(uint32_t value) { out.push_back(uint8_t(value)); }
    void word(uint32_t value) {
        byte(value & 0xFF);
        byte((value >> 8) & 0xFF);
    }
    void bytes(const std::vector<uint8_t>& values) { out.insert(out.end(), values.begin(), values.end()); }
    std::vector<uint8_t> out;
};

const CardKind kCardKinds[] = {
    CardKind::None, CardKind::Cga,     CardKind::Hercules, CardKind::Ega,   CardKind::Vga,  CardKind::Paradise,
    CardKind::Ati,  CardKind::Trident, CardKind::Tseng,    CardKind::Oak,   CardKind::Vesa,
};
constexpr size_t kCardKindCount = sizeof kCardKinds / sizeof kCardKinds[0];

const int kVideoMemoryKb[] = {1024, 512, 2048, 256};

const char* const kDithers[] = {"fs", "ordered", "none"};
const int kBits[] = {1, 2, 3, 4, 8};

std::string hexColour(uint8_t red, uint8_t green, uint8_t blue) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t c : {red, green, blue}) {
        text += digits[c >> 4];
        text += digits[c & 0x0F];
    }
    return text;
}

uint8_t hexByte(const std::string& text, size_t at) {
    auto digit = [](char c) -> uint8_t {
        if (c >= '0' && c <= '9') return uint8_t(c - '0');
        if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
        return 0;
    };
    if (at + 1 >= text.size()) return 0;
    return uint8_t((digit(text[at]) << 4) | digit(text[at + 1]));
}

}  // namespace fuzz_input_detail

using namespace fuzz_input_detail;

uint32_t viewerTickLimit(CardKind kind) {
    return kind == CardKind::None || kind == CardKind::Hercules ? VIEWER_TICK_LIMIT_NO_STATUS : VIEWER_TICK_LIMIT;
}

ViewerCase parseViewerInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    ViewerCase run;
    CardConfig& card = run.card;
    card.kind = kCardKinds[in.byte() % kCardKindCount];
    uint8_t flags = in.byte();
    run.wrap = flags & 0x01;
    card.herculesNoStatus = flags & 0x02;
    card.vesa.windowFunction = flags & 0x04;
    card.vesa.listHas0101 = flags & 0x08;
    card.vesa.listTerminated = flags & 0x10;
    card.vesa.infoFails = flags & 0x20;
    run.renderScreen = flags & 0x40;
    card.vesa.granularityKb = in.byte();
    card.vesa.windowSizeKb = in.byte();
    card.vesa.bytesPerScanLine = in.word();
    card.vesa.yResolution = in.word();
    card.videoMemoryKb = kVideoMemoryKb[in.byte() & 3];
    uint8_t startMode = in.byte();
    card.startMode = startMode == 0xFF ? -1 : startMode;
    uint8_t sequencer0B = in.byte();
    card.sequencer0BId = sequencer0B == 0xFF ? -1 : sequencer0B;
    card.tridentChipId = in.byte();
    card.oakChipVersion = in.byte() & 7;
    card.tsengCrtc33Bits = in.byte();

    run.tailLength = in.byte();
    run.tail = in.bytes(std::min<size_t>(in.byte(), MAX_TAIL_BYTES));
    int keys = in.byte() % 5;
    for (int k = 0; k < keys; ++k) {
        ScriptedKey key{};
        key.character = in.byte();
        uint8_t tick = in.byte();
        key.atTick = tick == 0xFF ? -1 : tick;
        run.keys.push_back(key);
    }

    if (!run.wrap) {
        run.file = in.rest();
        return run;
    }
    std::vector<uint8_t> header = in.bytes(sizeof(PictureHeader));
    header.resize(sizeof(PictureHeader), 0);
    memcpy(&run.header, header.data(), sizeof run.header);
    run.palette = in.bytes(std::min<size_t>(in.word(), PALETTE_BYTES));
    run.data = in.rest();
    std::array<uint8_t, 768> palette{};
    std::copy(run.palette.begin(), run.palette.end(), palette.begin());
    run.file = buildPictureFile(hostViewerImage(), run.header, palette, run.data);
    return run;
}

std::vector<uint8_t> viewerInput(const ViewerCase& run) {
    Writer out;
    const CardConfig& card = run.card;
    size_t kind = size_t(std::find(kCardKinds, kCardKinds + kCardKindCount, card.kind) - kCardKinds);
    out.byte(uint32_t(kind));
    out.byte((run.wrap ? 0x01 : 0) | (card.herculesNoStatus ? 0x02 : 0) | (card.vesa.windowFunction ? 0x04 : 0) |
             (card.vesa.listHas0101 ? 0x08 : 0) | (card.vesa.listTerminated ? 0x10 : 0) |
             (card.vesa.infoFails ? 0x20 : 0) | (run.renderScreen ? 0x40 : 0));
    out.byte(uint32_t(card.vesa.granularityKb));
    out.byte(uint32_t(card.vesa.windowSizeKb));
    out.word(uint32_t(card.vesa.bytesPerScanLine));
    out.word(uint32_t(card.vesa.yResolution));
    out.byte(uint32_t(std::find(kVideoMemoryKb, kVideoMemoryKb + 4, card.videoMemoryKb) - kVideoMemoryKb) & 3);
    out.byte(card.startMode < 0 ? 0xFF : uint32_t(card.startMode));
    out.byte(card.sequencer0BId < 0 ? 0xFF : uint32_t(card.sequencer0BId));
    out.byte(uint32_t(card.tridentChipId));
    out.byte(uint32_t(card.oakChipVersion));
    out.byte(uint32_t(card.tsengCrtc33Bits));
    out.byte(run.tailLength);
    size_t tail = std::min<size_t>(run.tail.size(), MAX_TAIL_BYTES);
    out.byte(uint32_t(tail));
    out.bytes(std::vector<uint8_t>(run.tail.begin(), run.tail.begin() + long(tail)));
    size_t keys = std::min<size_t>(run.keys.size(), 4);
    out.byte(uint32_t(keys));
    for (size_t k = 0; k < keys; ++k) {
        out.byte(run.keys[k].character);
        out.byte(run.keys[k].atTick < 0 ? 0xFF : uint32_t(std::min<int64_t>(run.keys[k].atTick, 0xFE)));
    }
    if (!run.wrap) {
        out.bytes(run.file);
        return out.out;
    }
    std::vector<uint8_t> header(sizeof(PictureHeader));
    memcpy(header.data(), &run.header, sizeof run.header);
    out.bytes(header);
    size_t palette = std::min<size_t>(run.palette.size(), PALETTE_BYTES);
    out.word(uint32_t(palette));
    out.bytes(std::vector<uint8_t>(run.palette.begin(), run.palette.begin() + long(palette)));
    out.bytes(run.data);
    return out.out;
}

DecoderCase parseDecoderInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    DecoderCase run;
    uint8_t mode = in.byte();
    run.variant = DecoderVariant((mode & 7) % 5);
    run.fill = mode & 0x08;
    run.entryMayCross = mode & 0x10;
    run.entryRunLength = mode & 0x20;
    run.lineLength = in.word();
    run.storeLength = std::min(in.word(), run.lineLength);
    run.destination = in.word();
    uint16_t offset = in.word();
    uint8_t bank = in.byte();
    run.bank = bank == 0xFF ? uint16_t(0xFFFF) : bank;
    run.entryBank = in.byte();
    run.code = in.rest();
    if (run.fill && !run.code.empty()) {
        std::vector<uint8_t> filled;
        filled.reserve(DECODER_FILL_BYTES);
        while (filled.size() < DECODER_FILL_BYTES)
            filled.insert(filled.end(), run.code.begin(),
                          run.code.begin() + long(std::min(run.code.size(), DECODER_FILL_BYTES - filled.size())));
        run.code = std::move(filled);
        run.sourceOffset = offset;
    } else {
        run.sourceOffset = uint16_t(offset % (run.code.size() + 1));
    }
    return run;
}

std::vector<uint8_t> decoderInput(const DecoderCase& run) {
    Writer out;
    out.byte(uint32_t(run.variant) | (run.fill ? 0x08 : 0) | (run.entryMayCross ? 0x10 : 0) |
             (run.entryRunLength ? 0x20 : 0));
    out.word(run.lineLength);
    out.word(run.storeLength);
    out.word(run.destination);
    out.word(run.sourceOffset);
    out.byte(run.bank == 0xFFFF ? 0xFF : run.bank);
    out.byte(run.entryBank);
    out.bytes(run.code);
    return out.out;
}

MakeCase parseMakeInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    MakeCase run;
    uint8_t options = in.byte();
    run.bits = kBits[(options & 7) % 5];
    run.stored = options & 0x08;
    run.ega = (options & 0x10) && run.bits <= 4;
    run.dither = kDithers[((options >> 5) & 3) % 3];
    run.resizeWidth = in.byte() % 49;
    run.resizeHeight = 1 + in.byte() % 48;
    if (!run.resizeWidth) run.resizeHeight = 0;
    uint8_t red = in.byte(), green = in.byte(), blue = in.byte();
    run.background = hexColour(red, green, blue);
    run.png = in.rest();
    return run;
}

std::vector<uint8_t> makeInput(const MakeCase& run) {
    Writer out;
    size_t bits = size_t(std::find(kBits, kBits + 5, run.bits) - kBits);
    size_t dither = 0;
    while (dither < 3 && run.dither != kDithers[dither]) ++dither;
    out.byte(uint32_t(bits % 5) | (run.stored ? 0x08 : 0) | (run.ega ? 0x10 : 0) | uint32_t((dither % 3) << 5));
    out.byte(uint32_t(run.resizeWidth));
    out.byte(uint32_t(run.resizeHeight ? run.resizeHeight - 1 : 0));
    out.byte(hexByte(run.background, 0));
    out.byte(hexByte(run.background, 2));
    out.byte(hexByte(run.background, 4));
    out.bytes(run.png);
    return out.out;
}

bool pngDeclaredSize(const std::vector<uint8_t>& png, int& width, int& height) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (png.size() < 24 || memcmp(png.data(), kSignature, 8) != 0 || memcmp(png.data() + 12, "IHDR", 4) != 0)
        return false;
    auto big32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    // Sides beyond 31 bits are refused by the loader; they count as the largest.
    width = int(std::min<uint32_t>(big32(16), 0x7FFFFFFF));
    height = int(std::min<uint32_t>(big32(20), 0x7FFFFFFF));
    return true;
}
