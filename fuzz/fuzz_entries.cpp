// The fuzz targets' entry functions and the checks that make an outcome a
// finding. Besides the sanitizers' own reports, each entry checks what the
// part it drives promises for any input:
//   viewer        the run ends through DOS or at the tick limit; the exit
//                 code is 0, 1, 2 or the character of a key it was given
//                 (Enter, which the model types when its keys run out);
//                 the tick vector is back after an exit; no byte of
//                 conventional memory changes outside the BIOS data area,
//                 the BIOS call buffers, the tick vector and dataOffset.
//   decoder       the bytes written, the bank steps, lineAdvance and the
//                 source position after the line are those of a reference
//                 decoding; nothing outside the line's bytes is written.
//   picture_file  info and extract end with status 0 or 65, info the same
//                 in text and JSON; an extracted PNG loads with the
//                 header's size; a refused extract leaves no file.
//   make          status 0 or 65; a made picture parses and decodes whole
//                 with the expected size and depth; a refusal leaves no file.
#include "fuzz/fuzz_entries.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "control/viewer.h"
#include "control/viewer_data.h"
#include "fuzz/fuzz_inputs.h"
#include "fuzz/picexe_in_process.h"
#include "picture/layout.h"
#include "picture/scanline_decoder.h"
#include "platform/host/session.h"
#include "tools/lib/image_load.h"
#include "tools/lib/picture_decode.h"
#include "tools/lib/picture_file.h"
#include "web/src/page_jpeg.h"

namespace fuzz_detail {

[[noreturn]] void fail(const char* target, const std::string& what) {
    fprintf(stderr, "fuzz %s: %s\n", target, what.c_str());
    fflush(stderr);
    abort();
}

// ---- The viewer on the model PC ---------------------------------------------

void enterViewer() { runViewer(); }

// Conventional memory that a run may change: the tick vector (0x1C), the
// BIOS data area, the header's dataOffset word and the host platform's BIOS
// call buffers.
bool mayChange(uint32_t linear, uint32_t image) {
    if (linear >= 0x1C * 4 && linear < 0x1C * 4 + 4) return true;
    if (linear >= 0x400 && linear < 0x500) return true;
    uint32_t dataOffset = image + IMAGE_HEADER_OFFSET + offsetof(PictureHeader, dataOffset);
    if (linear >= dataOffset && linear < dataOffset + 2) return true;
    return linear >= linearAddress(MODEL_SCRATCH_SEGMENT, 0);
}

void checkViewerRun(ModelSession& session, const ViewerCase& run, const std::vector<uint8_t>& before) {
    const char* target = "viewer";
    if (viewer.geometry.screenLines > LINE_TABLE_ENTRIES) fail(target, "more screen lines than the LineTable holds");
    if (!session.exited && !session.timedOut) fail(target, "the viewer returned without exiting through DOS");
    Machine& machine = session.machine();
    if (session.exited) {
        int code = session.exitCode;
        bool known = code == 0 || code == 1 || code == 2 || code == 0x0D;  // Enter: the model's key when none is left
        for (const ScriptedKey& key : run.keys) known = known || code == key.character;
        if (!known) fail(target, "exit code " + std::to_string(code) + " is no text's and no key's");
        if (machine.vector(0x1C) != session.initialTickVector())
            fail(target, "the tick vector stays hooked after the exit");
    }
    const uint8_t* ram = machine.ram();
    uint32_t image = linearAddress(session.imageSegment(), 0);
    // The ranges between the ones that may change, whole; a byte at a time
    // only to name a change.
    const uint32_t dataOffset = image + IMAGE_HEADER_OFFSET + offsetof(PictureHeader, dataOffset);
    const uint32_t kept[][2] = {{0, 0x1C * 4},
                                {0x1C * 4 + 4, 0x400},
                                {0x500, dataOffset},
                                {dataOffset + 2, linearAddress(MODEL_SCRATCH_SEGMENT, 0)}};
    bool same = true;
    for (const auto& range : kept) same = same && memcmp(ram + range[0], before.data() + range[0], range[1] - range[0]) == 0;
    if (same) return;
    for (uint32_t at = 0; at < CONVENTIONAL_END; ++at) {
        if (ram[at] != before[at] && !mayChange(at, image)) {
            char text[96];
            snprintf(text, sizeof text, "conventional memory at 0x%05X changed (image at 0x%05X)", unsigned(at),
                     unsigned(image));
            fail(target, text);
        }
    }
}

// ---- The scan-line decoder ----------------------------------------------------

// The decoder's run, set up before ModelSession::run calls decodeOne.
struct DecoderRun {
    DecoderCase input;
    uint16_t sourceSegment = 0;
};
DecoderRun g_decoder;

void decodeOne() {
    const DecoderCase& c = g_decoder.input;
    setSourceSegment(g_decoder.sourceSegment);
    setVideoSegment(DECODER_VIDEO_SEGMENT);
    viewer.geometry.videoSegment = DECODER_VIDEO_SEGMENT;  // the crossing lines come back to it
    viewer.options.adapter = ADAPTER_NONE;  // selectBank only records the bank
    viewer.currentBank = c.bank;
    viewer.line.lineLength = c.lineLength;
    viewer.line.storeLength = c.storeLength;
    viewer.line.lineAdvance = 0;
    viewer.sourceOffset = c.sourceOffset;
    switch (c.variant) {
    case DecoderVariant::decodeLine: decodeLine(c.destination); break;
    case DecoderVariant::copyLine: copyLine(c.destination); break;
    case DecoderVariant::decodeLineCrossing: decodeLineCrossing(c.destination); break;
    case DecoderVariant::copyLineCrossing: copyLineCrossing(c.destination); break;
    case DecoderVariant::bankedLine:
        outputBankedLine(BankedLine{c.destination, c.entryBank, uint8_t(c.entryMayCross ? 0xFF : 0)});
        break;
    }
}

// What the line must leave behind, worked out on its own from the code's
// rules: a run of 0 gives nothing, a run past the line's end is read whole,
// only the first storeLength bytes are written, and a run of 0 whose code
// runs past the 64 KB the offset reaches ends the line.
struct DecoderExpectation {
    std::vector<uint8_t> video;  // the 64 KB of the video segment afterwards
    uint16_t sourceOffset = 0;
    uint16_t lineAdvance = 0;
    uint16_t currentBank = 0;
};

uint16_t nextBank(uint16_t current, uint16_t n) {
    uint8_t bank = uint8_t(n);
    return bank == current ? current : bank;
}

DecoderExpectation expectDecoder(const DecoderCase& c, const uint8_t* ram, uint32_t imageEnd, uint16_t sourceSegment,
                                 const std::vector<uint8_t>& videoBefore, bool runLength) {
    DecoderExpectation e;
    e.video = videoBefore;
    e.currentBank = c.bank;
    bool crossing = c.variant == DecoderVariant::decodeLineCrossing || c.variant == DecoderVariant::copyLineCrossing;
    if (c.variant == DecoderVariant::bankedLine) {
        e.currentBank = nextBank(e.currentBank, c.entryBank);
        crossing = c.entryMayCross;
    }
    auto source = [&](uint16_t offset) -> uint8_t {
        uint32_t linear = linearAddress(sourceSegment, offset);
        return linear < imageEnd ? ram[linear] : 0;
    };
    uint16_t destination = c.destination;
    uint32_t stored = 0;
    auto put = [&](uint8_t value) {
        if (stored >= c.storeLength) return;
        ++stored;
        e.video[destination++] = value;
        if (crossing && destination == 0) e.currentBank = nextBank(e.currentBank, uint16_t(e.currentBank + 1));
    };
    if (!runLength) {
        for (uint16_t i = 0; i < c.storeLength; ++i) put(source(uint16_t(c.sourceOffset + i)));
        e.sourceOffset = uint16_t(c.sourceOffset + c.lineLength);
        return e;
    }
    uint16_t at = c.sourceOffset;
    uint32_t produced = 0;
    uint16_t read = 0;
    do {
        uint16_t codeStart = at;
        uint8_t value = source(at++);
        uint32_t count = 1;
        if ((value & RUN_MARK) == RUN_MARK) {
            count = value & RUN_COUNT_MASK;
            value = source(at++);
        }
        read = uint16_t(read + uint16_t(at - codeStart));
        if (count == 0 && at < codeStart) break;
        for (uint32_t i = 0; i < count; ++i) put(value);
        produced += count;
    } while (produced < c.lineLength);
    e.sourceOffset = at;
    e.lineAdvance = read;
    return e;
}

// ---- picexe on files ----------------------------------------------------------

std::string g_workFolder;

void removeWorkFolder() {
    for (const char* name : {"/picture.exe", "/extracted.png", "/picture.png", "/made.exe"})
        unlink((g_workFolder + name).c_str());
    rmdir(g_workFolder.c_str());
}

// A folder of this process's own for the files the commands read and write,
// removed at the exit.
const std::string& workFolder() {
    static std::string folder = [] {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/picstub-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) {
            perror("mkdtemp");
            abort();
        }
        g_workFolder = name.data();
        atexit(removeWorkFolder);
        return g_workFolder;
    }();
    return folder;
}

void writeOrAbort(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || (size && fwrite(data, 1, size, file) != size) || fclose(file) != 0) {
        perror(path.c_str());
        abort();
    }
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void checkStatus(const char* target, const char* command, int status) {
    if (status != 0 && status != 65)
        fail(target, std::string(command) + " ended with status " + std::to_string(status));
}

}  // namespace fuzz_detail

using namespace fuzz_detail;

void fuzzViewer(const uint8_t* data, size_t size) {
    const ViewerCase run = parseViewerInput(data, size);
    ModelSession session(run.card);
    std::string error;
    if (!session.load(run.file, "", &error)) return;  // no DOS program: the loader refuses it

    // The command tail as it stands in the PSP, up to its last byte at 0xFF;
    // the length byte is the input's own, whatever the characters.
    Machine& machine = session.machine();
    uint8_t* psp = machine.ram() + linearAddress(MODEL_PSP_SEGMENT, 0);
    psp[0x80] = run.tailLength;
    if (!run.tail.empty()) memcpy(psp + 0x81, run.tail.data(), run.tail.size());
    if (run.tail.size() < MAX_TAIL_BYTES) psp[0x81 + run.tail.size()] = 0x0D;

    std::vector<ScriptedKey> keys = run.keys;
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.atTick < b.atTick; });
    for (const ScriptedKey& key : keys) {
        if (key.atTick < 0) machine.pushKey(key);
        else machine.keyboard().script(key);
    }
    session.setTickLimit(viewerTickLimit(run.card.kind));
    const std::vector<uint8_t> before(machine.ram(), machine.ram() + CONVENTIONAL_END);
    session.run(enterViewer);
    checkViewerRun(session, run, before);
    if (run.renderScreen) (void)machine.card().screen();
}

void fuzzDecoder(const uint8_t* data, size_t size) {
    const char* target = "decoder";
    g_decoder.input = parseDecoderInput(data, size);
    const DecoderCase& c = g_decoder.input;
    const bool runLength = c.variant == DecoderVariant::bankedLine
                               ? c.entryRunLength
                               : c.variant == DecoderVariant::decodeLine || c.variant == DecoderVariant::decodeLineCrossing;
    PictureHeader header = makeHeader(PictureSpec{});
    header.encoding = runLength ? ENCODING_RUN_LENGTH : ENCODING_STORED;
    // One machine for every input: each load puts the new code in place,
    // and nothing reads memory past the loaded image (sourceByte gives 0).
    static ModelSession session(CardConfig{CardKind::None, {}});
    session.exited = session.timedOut = false;
    std::string error;
    if (!session.load(buildPictureFile(hostViewerImage(), header, {}, c.code), "", &error))
        fail(target, "the model did not load the code: " + error);
    g_decoder.sourceSegment = uint16_t(session.imageSegment() + IMAGE_DATA_OFFSET / 16);

    uint8_t* ram = session.machine().ram();
    uint8_t* video = ram + linearAddress(DECODER_VIDEO_SEGMENT, 0);
    for (uint32_t i = 0; i < 0x10000; ++i) video[i] = uint8_t(0xA5 ^ (i * 7) ^ (i >> 8));
    const std::vector<uint8_t> videoBefore(video, video + 0x10000);
    const DecoderExpectation expected =
        expectDecoder(c, ram, session.imageEnd(), g_decoder.sourceSegment, videoBefore, runLength);

    session.run(decodeOne);
    if (session.exited || session.timedOut) fail(target, "the decoder left through DOS or the clock");
    for (uint32_t i = 0; i < 0x10000; ++i) {
        if (video[i] != expected.video[i]) {
            char text[96];
            snprintf(text, sizeof text, "video offset 0x%04X holds 0x%02X, not 0x%02X", unsigned(i), video[i],
                     expected.video[i]);
            fail(target, text);
        }
    }
    if (viewer.sourceOffset != expected.sourceOffset)
        fail(target, "source offset " + std::to_string(viewer.sourceOffset) + " after the line, not " +
                         std::to_string(expected.sourceOffset));
    if (viewer.line.lineAdvance != expected.lineAdvance)
        fail(target, "lineAdvance " + std::to_string(viewer.line.lineAdvance) + ", not " +
                         std::to_string(expected.lineAdvance));
    if (viewer.currentBank != expected.currentBank)
        fail(target, "bank " + std::to_string(viewer.currentBank) + " after the line, not " +
                         std::to_string(expected.currentBank));
}

void fuzzPictureFile(const uint8_t* data, size_t size) {
    const char* target = "picture_file";
    const std::string input = workFolder() + "/picture.exe";
    const std::string output = workFolder() + "/extracted.png";
    writeOrAbort(input, data, size);
    unlink(output.c_str());

    const int text = runPicexeInProcess({"info", input});
    checkStatus(target, "info", text);
    const int json = runPicexeInProcess({"info", "--json", input});
    checkStatus(target, "info --json", json);
    if (json != text) fail(target, "info and info --json end differently");

    const int extracted = runPicexeInProcess({"extract", input, "-o", output});
    checkStatus(target, "extract", extracted);
    if (extracted != 0) {
        if (exists(output)) fail(target, "a refused extract left its output behind");
        return;
    }
    PictureFile picture;
    std::string error;
    if (!parsePictureFile(std::vector<uint8_t>(data, data + size), picture, &error))
        fail(target, "extract took a file that does not parse: " + error);
    RgbImage image;
    if (loadImage(output, LoadRequest{}, image, &error) != LoadStatus::ok) fail(target, "the extracted PNG does not load: " + error);
    if (image.width != picture.header.width || image.height != picture.header.height)
        fail(target, "the extracted PNG is " + std::to_string(image.width) + " x " + std::to_string(image.height));
    unlink(output.c_str());
}

void fuzzMake(const uint8_t* data, size_t size) {
    const char* target = "make";
    const MakeCase run = parseMakeInput(data, size);
    int pngWidth = 0, pngHeight = 0;
    // The picture is a PNG, or of another kind (a BMP, PCX or TGA seed)
    // whose size is not checked.
    const bool isPng = pngDeclaredSize(run.png, pngWidth, pngHeight);
    if (isPng && uint64_t(pngWidth) * uint64_t(pngHeight) > MAKE_MAX_FUZZ_PIXELS)
        return;  // a picture this large costs seconds, not a finding

    const std::string input = workFolder() + "/picture.png";
    const std::string output = workFolder() + "/made.exe";
    writeOrAbort(input, run.png.data(), run.png.size());
    unlink(output.c_str());
    std::vector<std::string> args = {"make", input, "-o", output, "--bits", std::to_string(run.bits), "--dither",
                                     run.dither, "--background", run.background};
    if (run.stored) args.push_back("--stored");
    if (run.ega) args.push_back("--ega");
    if (run.resizeWidth) args.insert(args.end(), {"--resize", std::to_string(run.resizeWidth) + "x" +
                                                                  std::to_string(run.resizeHeight)});
    const int status = runPicexeInProcess(args);
    checkStatus(target, "make", status);
    if (status != 0) {
        if (exists(output)) fail(target, "a refused make left its output behind");
        return;
    }
    std::vector<uint8_t> file;
    PictureFile picture;
    DecodedPicture decoded;
    std::string error;
    if (!readFileBytes(output, file, &error) || !parsePictureFile(file, picture, &error))
        fail(target, "the made picture does not parse: " + error);
    if (!decodePicture(picture.header, picture.data, MAX_IMAGE_PIXELS, decoded, &error))
        fail(target, "the made picture does not decode: " + error);
    const int width = run.resizeWidth ? run.resizeWidth : pngWidth;
    const int height = run.resizeWidth ? run.resizeHeight : pngHeight;
    if ((isPng && (decoded.width != width || decoded.height != height)) || decoded.bitsPerPixel != run.bits)
        fail(target, "the made picture is " + std::to_string(decoded.width) + " x " + std::to_string(decoded.height) +
                         " of " + std::to_string(decoded.bitsPerPixel) + " bits");
    if (run.bits <= 4) {
        const int colours = 1 << run.bits;
        for (uint8_t index : decoded.indices)
            if (index >= colours) fail(target, "a pixel value beyond the picture's colours");
    }
    unlink(output.c_str());
}

void fuzzPageJpeg(const uint8_t* data, size_t size) {
    const char* target = "page_jpeg";
    if (size < 2) return;
    const int width = 1 + data[0], height = 1 + data[1];
    data += 2;
    size -= 2;
    JpegHeader header;
    std::string error;
    if (readJpegHeader(data, size, header, &error) == PageJpeg::ok &&
        uint64_t(header.width) * uint64_t(header.height) > PAGE_JPEG_MAX_FUZZ_PIXELS)
        return;  // a JPEG this large costs seconds, not a finding
    RgbImage image;
    error.clear();
    switch (loadJpegLikeLoader(data, size, width, height, image, &error)) {
        case PageJpeg::ok:
            if (image.width != width || image.height != height ||
                image.rgb.size() != size_t(width) * size_t(height) * 3)
                fail(target, "the decoded JPEG is " + std::to_string(image.width) + " x " +
                                 std::to_string(image.height) + ", not the size asked for");
            break;
        case PageJpeg::leftToBrowser:
            if (error != "its colours are CMYK") fail(target, "left to the browser for no known reason: " + error);
            break;
        case PageJpeg::damaged:
            if (error.empty()) fail(target, "damaged, but without the decoder's reason");
            break;
    }
}

FuzzEntry fuzzEntryByName(const char* name) {
    static const struct {
        const char* name;
        FuzzEntry entry;
    } kEntries[] = {
        {"viewer", fuzzViewer},
        {"decoder", fuzzDecoder},
        {"picture_file", fuzzPictureFile},
        {"make", fuzzMake},
        {"page_jpeg", fuzzPageJpeg},
    };
    for (const auto& entry : kEntries)
        if (strcmp(entry.name, name) == 0) return entry.entry;
    return nullptr;
}
