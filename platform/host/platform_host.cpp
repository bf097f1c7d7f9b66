// The platform operations of the host build: each goes to the machine of
// the session that is running (platform/host/session.h).
#include <string.h>

#include <algorithm>

#include "adapters/ports.h"
#include "picture/layout.h"
#include "picture/scanline_decoder.h"
#include "platform/host/session.h"

namespace {

ModelSession* g_session = nullptr;
uint16_t g_sourceSegment = 0;
uint16_t g_videoSegment = 0;

Machine& m() { return g_session->machine(); }

Registers callBios(uint8_t vector, Registers r) {
    m().interrupt(vector, r);
    return r;
}

uint8_t* scratch() { return m().ram() + linearAddress(MODEL_SCRATCH_SEGMENT, 0); }

}  // namespace

ModelSession* currentSession() { return g_session; }

void bindSession(ModelSession* session) { g_session = session; }

// A new run starts with no segment chosen, as the viewer's own start does.
void resetHostSegments() {
    g_sourceSegment = 0;
    g_videoSegment = 0;
}

// ---- Program image -----------------------------------------------------------
uint16_t imageSegment() { return g_session->imageSegment(); }

PictureHeader& pictureHeader() {
    return *reinterpret_cast<PictureHeader*>(m().ram() + linearAddress(imageSegment(), IMAGE_HEADER_OFFSET));
}

const uint8_t* picturePalette() { return m().ram() + linearAddress(imageSegment(), IMAGE_PALETTE_OFFSET); }

// ---- DOS ---------------------------------------------------------------------
void dosPrint(const char* text) {
    // The text goes through the model's memory, as DOS reads it from DS:DX.
    size_t length = strlen(text);
    if (length > 0x7FFF) length = 0x7FFF;
    memcpy(scratch(), text, length);
    scratch()[length] = '$';
    Registers r;
    r.ax = 0x0900;
    r.ds = MODEL_SCRATCH_SEGMENT;
    r.dx = 0;
    callBios(0x21, r);
}

void dosExit(uint8_t code) {
    Registers r;
    r.ax = uint16_t(0x4C00 | code);
    callBios(0x21, r);
    __builtin_unreachable();
}

uint16_t dosGetPsp() {
    Registers r;
    r.ax = 0x6200;
    return callBios(0x21, r).bx;
}

FarPointer dosGetVector(uint8_t vector) {
    Registers r;
    r.ax = uint16_t(0x3500 | vector);
    r = callBios(0x21, r);
    return FarPointer{r.bx, r.es};
}

void dosSetVector(uint8_t vector, FarPointer handler) {
    Registers r;
    r.ax = uint16_t(0x2500 | vector);
    r.ds = handler.segment;
    r.dx = handler.offset;
    callBios(0x21, r);
}

FarPointer tickHandlerAddress() { return FarPointer{MODEL_TICK_HANDLER_OFFSET, imageSegment()}; }

// ---- Keyboard and timer --------------------------------------------------------
uint8_t biosReadKey() {
    Registers r;
    r.ax = 0x0000;
    return callBios(0x16, r).al();
}

bool biosKeyWaiting(uint8_t& character) {
    Registers r;
    r.ax = 0x0100;
    r = callBios(0x16, r);
    if (r.zero) return false;
    character = r.al();
    return true;
}

uint32_t biosTickCount(uint8_t& midnight) {
    Registers r;
    r.ax = 0x0000;
    r = callBios(0x1A, r);
    midnight = r.al();
    return (uint32_t(r.cx) << 16) | r.dx;
}

// ---- Video BIOS and VBE ----------------------------------------------------------
void biosSetMode(uint8_t mode) {
    Registers r;
    r.ax = mode;
    callBios(0x10, r);
}

uint8_t biosGetMode() {
    Registers r;
    r.ax = 0x0F00;
    return callBios(0x10, r).al();
}

uint8_t biosEgaInformation() {
    Registers r;
    r.ax = 0x1200;
    r.bx = 0x0010;
    return callBios(0x10, r).bl();
}

uint8_t biosDisplayCombination() {
    Registers r;
    r.ax = 0x1A00;
    r.bx = 0;
    return callBios(0x10, r).bl();
}

uint8_t biosFunctionalityInfo(uint8_t* buffer64) {
    Registers r;
    r.ax = 0x1B00;
    r.bx = 0;
    r.es = MODEL_SCRATCH_SEGMENT;
    r.di = 0;
    memset(scratch(), 0, 64);
    r = callBios(0x10, r);
    memcpy(buffer64, scratch(), 64);
    return r.al();
}

void biosSetPaletteRegister(uint8_t index, uint8_t value) {
    Registers r;
    r.ax = 0x1000;
    r.bx = uint16_t(index | (value << 8));
    callBios(0x10, r);
}

void biosSetDacRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    Registers r;
    r.ax = 0x1010;
    r.bx = index;
    r.dx = uint16_t(red << 8);
    r.cx = uint16_t((green << 8) | blue);
    callBios(0x10, r);
}

uint16_t vbeControllerInfo(uint8_t* buffer256) {
    // The block is filled where the BIOS was told to put it, and stays there:
    // a mode list inside the block is still reachable through its far pointer.
    Registers r;
    r.ax = 0x4F00;
    r.es = MODEL_SCRATCH_SEGMENT;
    r.di = 0x0100;
    memcpy(scratch() + 0x100, buffer256, 256);
    r = callBios(0x10, r);
    memcpy(buffer256, scratch() + 0x100, 256);
    return r.ax;
}

void vbeModeInfo(uint16_t mode, uint8_t* buffer256) {
    Registers r;
    r.ax = 0x4F01;
    r.cx = mode;
    r.es = MODEL_SCRATCH_SEGMENT;
    r.di = 0x0200;
    memcpy(scratch() + 0x200, buffer256, 256);
    r = callBios(0x10, r);
    memcpy(buffer256, scratch() + 0x200, 256);
}

uint16_t vbeSetMode(uint16_t mode) {
    Registers r;
    r.ax = 0x4F02;
    r.bx = mode;
    return callBios(0x10, r).ax;
}

void vbeSetWindow(uint16_t position) {
    Registers r;
    r.ax = 0x4F05;
    r.bx = 0;
    r.dx = position;
    callBios(0x10, r);
}

void vbeCallWindowFunction(FarPointer function, uint16_t position) {
    Registers r;
    r.ax = 0x4F05;
    r.bx = 0;
    r.dx = position;
    m().farCall(function.segment, function.offset, r);
}

// ---- Ports and interrupts -----------------------------------------------------------
uint8_t inb(uint16_t port) { return m().in8(port); }
void outb(uint16_t port, uint8_t value) { m().out8(port, value); }
void outw(uint16_t port, uint16_t value) { m().out16(port, value); }
void ioDelay() { m().advance(CYCLES_PER_PORT_ACCESS); }
void disableInterrupts() { m().setInterruptFlag(false); }
void enableInterrupts() { m().setInterruptFlag(true); }
// A pass of a loop that polls memory: a few microseconds go by.
void spinPause() { m().advance(CYCLES_PER_TICK / 64); }

// ---- Far memory ----------------------------------------------------------------------
uint8_t farRead8(uint16_t segment, uint16_t offset) { return m().read8(linearAddress(segment, offset)); }
uint16_t farRead16(uint16_t segment, uint16_t offset) {
    return uint16_t(farRead8(segment, offset) | (farRead8(segment, uint16_t(offset + 1)) << 8));
}
void farWrite8(uint16_t segment, uint16_t offset, uint8_t value) {
    m().write8(linearAddress(segment, offset), value);
}
void farWrite16(uint16_t segment, uint16_t offset, uint16_t value) {
    m().write8(linearAddress(segment, offset), value & 0xFF);
    m().write8(linearAddress(segment, uint16_t(offset + 1)), value >> 8);
}
void farFill16(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) farWrite16(segment, uint16_t(offset + 2 * i), value);
}

// ---- Source and video ------------------------------------------------------------------
void setSourceSegment(uint16_t segment) { g_sourceSegment = segment; }

// Bytes past the end of the loaded file read as 0: the host build never
// reads memory the file did not fill.
uint8_t sourceByte(uint16_t offset) {
    uint32_t linear = linearAddress(g_sourceSegment, offset);
    if (linear >= g_session->imageEnd()) return 0;
    return m().ram()[linear];
}

bool sourceExhausted(uint16_t segment, uint16_t offset) {
    return linearAddress(segment, offset) >= g_session->imageEnd();
}

void setVideoSegment(uint16_t segment) { g_videoSegment = segment; }
void videoWrite8(uint16_t offset, uint8_t value) { m().write8(linearAddress(g_videoSegment, offset), value); }

namespace {

// Video writes of many bytes go to the machine as string writes, one per
// stretch up to the end of the 64 KB segment (the offset wraps there).
// windowEnd, when given, is called each time the offset wraps to 0.
struct VideoSpans {
    uint16_t to;
    void (*windowEnd)() = nullptr;

    void step(uint16_t n) {
        to = uint16_t(to + n);
        if (!to && windowEnd) windowEnd();
    }
    void fill(uint8_t value, uint32_t count) {
        while (count) {
            uint32_t n = count < uint32_t(0x10000 - to) ? count : uint32_t(0x10000 - to);
            m().fill(linearAddress(g_videoSegment, to), value, n);
            count -= n;
            step(uint16_t(n));
        }
    }
    void write(const uint8_t* bytes, uint32_t count) {
        while (count) {
            uint32_t n = count < uint32_t(0x10000 - to) ? count : uint32_t(0x10000 - to);
            m().writeBlock(linearAddress(g_videoSegment, to), bytes, n);
            bytes += n;
            count -= n;
            step(uint16_t(n));
        }
    }
};

}  // namespace

uint16_t fillVideo(uint16_t to, uint8_t value, uint16_t count) {
    VideoSpans video{to};
    video.fill(value, count);
    return video.to;
}

void copySourceToVideo(uint16_t from, uint16_t to, uint16_t count) {
    uint8_t bytes[0x10000];
    for (uint16_t i = 0; i < count; ++i) bytes[i] = sourceByte(uint16_t(from + i));
    VideoSpans video{to};
    video.write(bytes, count);
}

namespace {

// Decodes into line; gives the bytes that came out. Next() reads the
// source byte at from and moves from on. Before each code, ahead(out,
// produce, storeEnd) may move literals on in bulk (the same bytes and
// counts the step below would give them one by one).
template <class Next, class Ahead>
uint32_t decodeInto(uint8_t* line, uint16_t storeLength, uint16_t lineLength, uint16_t& from, Next next,
                    Ahead ahead) {
    uint16_t produce = lineLength;
    uint8_t* out = line;
    uint8_t* const storeEnd = line + storeLength;
    do {
        ahead(out, produce, storeEnd);
        uint8_t value = next();
        if (value < RUN_MARK) {
            if (out < storeEnd) *out++ = value;
            if (produce <= 1) break;
            --produce;
            continue;
        }
        uint16_t count = value & RUN_COUNT_MASK;
        value = next();
        if (!count && from < 2) break;
        produce = count < produce ? uint16_t(produce - count) : 0;
        size_t n = std::min<size_t>(count, size_t(storeEnd - out));
        memset(out, value, n);
        out += n;
    } while (produce);
    return uint32_t(out - line);
}

// The line is decoded into a buffer and written as one block (split where
// the offset wraps, with windowEnd between the pieces), which leaves video
// memory as byte-by-byte writes would: the source is model RAM below the
// video window that no video write or bank step reaches, so reading the
// whole line's code before its bytes are written changes nothing.
// The same with the whole segment readable at source: eight literals at a
// time are found and moved with one load and one store while the line has
// room for them (a byte from 0xC0 up has bits 7 and 6 set).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first source byte is a word's low byte");
uint32_t decodeWholeSegment(uint8_t* line, uint16_t storeLength, uint16_t lineLength, uint16_t& from,
                            const uint8_t* source) {
    auto eightAtATime = [&](uint8_t*& out, uint16_t& produce, uint8_t* storeEnd) {
        while (from <= 0xFFF8 && produce > 8 && storeEnd - out >= 8) {
            uint64_t bytes;
            memcpy(&bytes, source + from, 8);
            memcpy(out, &bytes, 8);
            uint64_t runs = bytes & (bytes << 1) & 0x8080808080808080ull;
            unsigned literals = runs ? unsigned(__builtin_ctzll(runs)) / 8 : 8;
            out += literals;
            from = uint16_t(from + literals);
            produce = uint16_t(produce - literals);
            if (literals < 8) break;
        }
    };
    return decodeInto(line, storeLength, lineLength, from, [&]() -> uint8_t { return source[from++]; },
                      eightAtATime);
}

uint16_t decodeRunLengthLine(uint16_t from, uint16_t to, uint16_t storeLength, uint16_t lineLength,
                             void (*windowEnd)()) {
    uint8_t line[0x10000];
    // Source bytes up to the segment's end or the file's end, whichever
    // comes first, are read straight from RAM; the rest through sourceByte.
    // When the file fills the whole segment, every offset is read straight.
    uint32_t segmentStart = linearAddress(g_sourceSegment, 0);
    const uint8_t* source = m().ram() + segmentStart;
    uint32_t end = g_session->imageEnd();
    uint32_t direct = end > segmentStart ? std::min<uint32_t>(end - segmentStart, 0x10000) : 0;
    uint32_t bytes;
    if (direct == 0x10000)
        bytes = decodeWholeSegment(line, storeLength, lineLength, from, source);
    else
        bytes = decodeInto(line, storeLength, lineLength, from,
                           [&]() -> uint8_t { return from < direct ? source[from++] : sourceByte(from++); },
                           [](uint8_t*&, uint16_t&, uint8_t*) {});
    VideoSpans video{to, windowEnd};
    video.write(line, bytes);
    return from;
}

}  // namespace

uint16_t decodeRunLength(uint16_t from, uint16_t to, uint16_t storeLength, uint16_t lineLength) {
    return decodeRunLengthLine(from, to, storeLength, lineLength, nullptr);
}

void decodeRunLengthLines(LineBatch& batch) {
    for (; batch.lines; --batch.lines) {
        if (sourceExhausted(batch.segment, batch.offset)) return;
        setSourceSegment(batch.segment);
        uint16_t at = batch.offset;
        if (!batch.planeEnd) {
            at = decodeRunLength(at, batch.destination, batch.storeLength, batch.lineLength);
        } else {
            for (uint16_t mask = 1; mask < batch.planeEnd; mask = uint16_t(mask << 1)) {
                setMapMask(uint8_t(mask));
                at = decodeRunLength(at, batch.destination, batch.storeLength, batch.lineLength);
            }
            setMapMask(0x0F);
        }
        batch.end = at;
        batch.segment = uint16_t(batch.segment + (batch.offset >> 4));
        batch.offset = uint16_t(at - (batch.offset & 0xFFF0));
        batch.destination = uint16_t(batch.destination + batch.pitch);
    }
}

uint16_t decodeRunLengthCrossing(uint16_t from, uint16_t to, uint16_t storeLength, uint16_t lineLength,
                                 void (*windowEnd)()) {
    return decodeRunLengthLine(from, to, storeLength, lineLength, windowEnd);
}

void trace(TraceEvent event) {
    if (g_session->onTrace) g_session->onTrace(event);
}
