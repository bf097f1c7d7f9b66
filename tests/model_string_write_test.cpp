// String writes (Machine::fill and writeBlock) against the same bytes
// written one at a time: for every memory layout of the cards, every
// planar write mode with the latches, banks, windows smaller than 64 KB and
// spans that cross the window's end, the RAM below A0000 and the ROM above
// the video memory, both leave memory the same.
#include <gtest/gtest.h>

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/card_config.h"
#include "model/machine.h"
#include "model/vga_card.h"

namespace {

struct StringCase {
    const char* name;
    CardKind kind;
    uint16_t mode;
    std::function<void(Machine&)> registers;  // after the mode set
    std::function<void(CardConfig&)> knobs = nullptr;
};

void setMode(Machine& machine, uint16_t mode) {
    Registers r;
    if (mode >= 0x100) {
        r.ax = 0x4F02;
        r.bx = mode;
    } else {
        r.ax = mode;
    }
    machine.card().videoBios(r);
}

void gc(Machine& m, uint8_t index, uint8_t value) { m.out16(0x3CE, uint16_t(index | value << 8)); }
void mapMask(Machine& m, uint8_t planes) { m.out16(0x3C4, uint16_t(0x02 | planes << 8)); }
// A read loads the four latches from the planes at that address.
void loadLatches(Machine& m) { m.read8(0xA0123); }

// Bytes with every value, so that each write sees changes of value.
std::vector<uint8_t> mixedBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    return bytes;
}

struct Span {
    uint32_t linear;
    uint32_t count;
    int fillValue;  // -1: a block of mixed bytes
};

// Inside the window, across its 64 KB and 128 KB ends, from RAM into it,
// across the text window's start and into the ROM.
const Span kSpans[] = {
    {0xA0000, 0x1000, 0x5A},   {0xA0000 + 0xFF80, 0x100, -1}, {0xAFFF0, 0x30, 0xC3},
    {0x9FFF0, 0x40, -1},       {0xB7FF0, 0x40, -1},           {0xBFFF0, 0x40, 0x77},
    {0xA0000 + 0x4001, 0x333, -1}, {0xA0000 + 0x8000, 0x9000, 0x0F},
};

std::unique_ptr<Machine> makeMachine(const StringCase& c) {
    CardConfig config;
    config.kind = c.kind;
    if (c.knobs) c.knobs(config);
    auto machine = std::make_unique<Machine>(makeCard(config));
    setMode(*machine, c.mode);
    if (c.registers) c.registers(*machine);
    // Video memory with a pattern, so that latches and bit masks keep bits
    // that differ from what is written.
    VgaCard& card = static_cast<VgaCard&>(machine->card());
    for (uint32_t i = 0; i < card.videoMemoryBytes(); ++i) card.storeVideoByte(i, uint8_t(i * 37 + (i >> 9)));
    loadLatches(*machine);
    return machine;
}

TEST(ModelStringWrites, LeaveMemoryAsByteWritesDo) {
    const StringCase cases[] = {
        {"vga 13h chain-4", CardKind::Vga, 0x13, nullptr},
        {"vga 13h two planes", CardKind::Vga, 0x13, [](Machine& m) { mapMask(m, 0x05); }},
        {"vga 12h planar", CardKind::Vga, 0x12, nullptr},
        {"vga 12h planes 0 and 1", CardKind::Vga, 0x12, [](Machine& m) { mapMask(m, 0x03); }},
        {"vga 12h set/reset, rotate, xor, bit mask", CardKind::Vga, 0x12,
         [](Machine& m) {
             gc(m, 0x00, 0x0C);
             gc(m, 0x01, 0x05);
             gc(m, 0x03, 0x1B);
             gc(m, 0x08, 0x3C);
         }},
        {"vga 12h bit mask alone", CardKind::Vga, 0x12, [](Machine& m) { gc(m, 0x08, 0x81); }},
        {"vga 12h set/reset alone", CardKind::Vga, 0x12,
         [](Machine& m) {
             gc(m, 0x00, 0x06);
             gc(m, 0x01, 0x02);
         }},
        {"vga 12h write mode 1", CardKind::Vga, 0x12, [](Machine& m) { gc(m, 0x05, 0x01); }},
        {"vga 12h write mode 2, and", CardKind::Vga, 0x12,
         [](Machine& m) {
             gc(m, 0x05, 0x02);
             gc(m, 0x03, 0x08);
             gc(m, 0x08, 0xF0);
         }},
        {"vga 12h write mode 3, or", CardKind::Vga, 0x12,
         [](Machine& m) {
             gc(m, 0x05, 0x03);
             gc(m, 0x00, 0x09);
             gc(m, 0x03, 0x11);
         }},
        {"vga 12h 128K window", CardKind::Vga, 0x12, [](Machine& m) { gc(m, 0x06, 0x01); }},
        {"vga 13h 128K window", CardKind::Vga, 0x13, [](Machine& m) { gc(m, 0x06, 0x01); }},
        {"vga text, A000 as RAM", CardKind::Vga, 0x03, nullptr},
        {"vga text, A000 floating", CardKind::Vga, 0x03, nullptr,
         [](CardConfig& c) { c.unmappedA000Floats = true; }},
        {"mcga 13h", CardKind::Mcga, 0x13, nullptr},
        {"mcga 06h", CardKind::Mcga, 0x06, nullptr},
        {"mcga text, A000 always RAM", CardKind::Mcga, 0x03, nullptr,
         [](CardConfig& c) { c.unmappedA000Floats = true; }},
        {"ega 10h planar", CardKind::Ega, 0x10, nullptr},
        {"ega 10h write mode 2", CardKind::Ega, 0x10, [](Machine& m) { gc(m, 0x05, 0x02); }},
        {"tseng 2Eh bank 3", CardKind::Tseng, 0x2E,
         [](Machine& m) {
             m.out8(0x3BF, 0x03);
             m.out8(0x3D8, 0xA0);
             m.out8(0x3CD, 0x53);
         }},
        {"tseng 2Eh bank 15, planes 1-3", CardKind::Tseng, 0x2E,
         [](Machine& m) {
             m.out8(0x3BF, 0x03);
             m.out8(0x3D8, 0xA0);
             m.out8(0x3CD, 0xFF);
             mapMask(m, 0x0E);
         }},
        {"vesa 101h 32K window at 1", CardKind::Vesa, 0x101,
         [](Machine& m) {
             Registers r;
             r.ax = 0x4F05;
             r.bx = 0;
             r.dx = 1;
             m.card().videoBios(r);
         },
         [](CardConfig& c) {
             c.vesa.windowSizeKb = 32;
             c.vesa.granularityKb = 32;
         }},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Machine> bytewise = makeMachine(c);
        std::unique_ptr<Machine> strings = makeMachine(c);
        uint32_t seed = 1;
        for (const Span& span : kSpans) {
            SCOPED_TRACE(testing::Message() << std::hex << "span at " << span.linear << ", " << span.count);
            std::vector<uint8_t> bytes = span.fillValue < 0 ? mixedBytes(span.count, seed++)
                                                            : std::vector<uint8_t>(span.count, uint8_t(span.fillValue));
            for (uint32_t i = 0; i < span.count; ++i) bytewise->write8(span.linear + i, bytes[i]);
            if (span.fillValue < 0) strings->writeBlock(span.linear, bytes.data(), span.count);
            else strings->fill(span.linear, uint8_t(span.fillValue), span.count);

            auto& a = static_cast<VgaCard&>(bytewise->card());
            auto& b = static_cast<VgaCard&>(strings->card());
            ASSERT_TRUE(a.videoMemory() == b.videoMemory());
            ASSERT_TRUE(a.unmappedA000Ram() == b.unmappedA000Ram());
            ASSERT_EQ(0, memcmp(bytewise->ram(), strings->ram(), VIDEO_MEMORY_START));
            for (uint32_t at = 0xA0000; at < 0xC8000; at += 0x1000) ASSERT_EQ(bytewise->read8(at), strings->read8(at));
        }
    }
}

// The cards without a fast path of their own write strings byte by byte.
TEST(ModelStringWrites, CgaAndHerculesTakeEveryByte) {
    for (CardKind kind : {CardKind::Cga, CardKind::Hercules}) {
        CardConfig config;
        config.kind = kind;
        Machine bytewise(makeCard(config)), strings(makeCard(config));
        std::vector<uint8_t> bytes = mixedBytes(0x9000, 7);
        for (uint32_t i = 0; i < bytes.size(); ++i) bytewise.write8(0xB0000 + i, bytes[i]);
        strings.writeBlock(0xB0000, bytes.data(), uint32_t(bytes.size()));
        for (uint32_t at = 0xB0000; at < 0xB9000; ++at) ASSERT_EQ(bytewise.read8(at), strings.read8(at)) << std::hex << at;
    }
}

}  // namespace
