// The video BIOS of the EGA, MCGA and VGA (interrupt 0x10): set mode, get
// mode, the palette functions, EGA information (not on the MCGA), display
// combination and the functionality block (not on the EGA); a chipset's own
// functions (VBE) come first. Every
// register load goes through the card's own ports in the order the BIOS
// uses, so that the register blocks see what they would see on a machine.
// A function the BIOS does not know leaves the registers as they were.
#include "model/vga_card.h"

namespace {
constexpr uint32_t BDA = 0x400;
constexpr uint16_t FUNCTIONALITY_TABLE = 0x0600;  // in the video ROM
// Display combination codes: VGA with a colour or a monochrome analog
// display, MCGA with a colour analog display.
constexpr uint8_t DISPLAY_VGA_COLOUR = 0x08;
constexpr uint8_t DISPLAY_VGA_MONO = 0x07;
constexpr uint8_t DISPLAY_MCGA_COLOUR = 0x0C;
// EGA switch settings: an enhanced colour display, or a colour display of
// 200 lines.
constexpr uint8_t EGA_SWITCHES_ENHANCED = 0x09;
constexpr uint8_t EGA_SWITCHES_200_LINES = 0x07;

uint32_t farAddress(uint16_t segment, uint16_t offset) { return linearAddress(segment, offset); }
}  // namespace

void VgaCard::loadDefaultDac(DefaultDac kind) {
    for (int i = 0; i < 256; ++i) defaultDacEntry(kind, i, regs_.dac[i]);
}

void VgaCard::setMode(const ModeTable& table, bool keepMemory) {
    table_ = &table;
    mode_ = table.mode;
    pitch_ = table.pitch;
    standardWrite(0x3C2, table.misc);
    uint16_t crtc = crtcBase();
    // Sequencer: synchronous reset while the clocking changes.
    standardWrite(0x3C4, 0x00);
    standardWrite(0x3C5, 0x01);
    for (int i = 0; i < 4; ++i) {
        standardWrite(0x3C4, uint8_t(i + 1));
        standardWrite(0x3C5, table.seq[i]);
    }
    standardWrite(0x3C4, 0x00);
    standardWrite(0x3C5, 0x03);
    // CRTC: lift the protection of 00h-07h first; 11h of the table sets it again.
    standardWrite(crtc, 0x11);
    standardWrite(crtc + 1, table.crtc[0x11] & 0x7F);
    for (int i = 0; i <= 0x18; ++i) {
        standardWrite(crtc, uint8_t(i));
        standardWrite(crtc + 1, table.crtc[i]);
    }
    for (int i = 0; i <= 8; ++i) {
        standardWrite(0x3CE, uint8_t(i));
        standardWrite(0x3CF, table.gc[i]);
    }
    // Attribute controller with PAS = 0, then 20h: display on.
    status1Read();
    for (int i = 0; i <= 0x14; ++i) {
        standardWrite(0x3C0, uint8_t(i));
        standardWrite(0x3C0, i < 0x14 ? table.attr[i] : 0x00);
    }
    standardWrite(0x3C0, 0x20);
    if (!isEga()) {
        regs_.pelMask = 0xFF;
        loadDefaultDac(table.dac);
    }
    if (!keepMemory) clearMemory(table);
    if (chipset_) chipset_->afterModeSet(table.mode);
    writeBiosData(table, keepMemory);
}

void VgaCard::writeBiosData(const ModeTable& table, bool keepMemory) {
    bool text = table.model == MemoryModel::Text;
    guestWrite(BDA + 0x49, chipset_ ? chipset_->biosDataMode(table.mode) : uint8_t(table.mode));
    guestWrite16(BDA + 0x4A, table.columns);
    guestWrite16(BDA + 0x4C, text ? 0x1000 : 0x0000);
    guestWrite16(BDA + 0x4E, 0);
    for (int i = 0; i < 16; ++i) guestWrite(BDA + 0x50 + i, 0);
    guestWrite16(BDA + 0x60, text ? 0x0D0E : 0x0000);
    guestWrite(BDA + 0x62, 0);
    guestWrite16(BDA + 0x63, crtcBase());
    guestWrite(BDA + 0x84, uint8_t(table.rows - 1));
    guestWrite16(BDA + 0x85, table.charHeight);
    guestWrite(BDA + 0x87, uint8_t((keepMemory ? 0x80 : 0x00) | 0x60));
    guestWrite(BDA + 0x88, egaSwitches());
    guestWrite(BDA + 0x89, isEga() ? 0x00 : 0x11);
}

void VgaCard::paletteFunctions(Registers& r) {
    uint8_t sub = r.al();
    if (isEga() && sub > 0x03) return;  // the EGA BIOS has no DAC functions
    uint16_t status = uint16_t(crtcBase() + 6);
    auto setAttribute = [&](uint8_t index, uint8_t value) {
        portRead(status);
        portWrite(0x3C0, index);
        portWrite(0x3C0, value);
        portWrite(0x3C0, 0x20);
    };
    auto getAttribute = [&](uint8_t index) {
        portRead(status);
        portWrite(0x3C0, index);
        uint8_t value = portRead(0x3C1);
        portRead(status);
        portWrite(0x3C0, 0x20);
        return value;
    };
    switch (sub) {
    case 0x00:
        if (r.bl() <= 0x14) setAttribute(r.bl(), r.bh());
        break;
    case 0x01: setAttribute(0x11, r.bh()); break;
    case 0x02:
        for (int i = 0; i < 17; ++i)
            setAttribute(uint8_t(i < 16 ? i : 0x11), guestRead(farAddress(r.es, uint16_t(r.dx + i))));
        break;
    case 0x03: {
        uint8_t mode = isEga() ? regs_.attr[0x10] : getAttribute(0x10);
        setAttribute(0x10, uint8_t((mode & ~0x08) | (r.bl() & 1 ? 0x08 : 0)));
        break;
    }
    case 0x07:
        if (r.bl() <= 0x14) r.setBh(getAttribute(r.bl()));
        break;
    case 0x08: r.setBh(getAttribute(0x11)); break;
    case 0x10:
        portWrite(0x3C8, r.bl());
        portWrite(0x3C9, r.dh());
        portWrite(0x3C9, r.ch());
        portWrite(0x3C9, r.cl());
        break;
    case 0x12:
        for (uint16_t i = 0; i < r.cx; ++i) {
            portWrite(0x3C8, uint8_t(r.bx + i));
            for (int c = 0; c < 3; ++c)
                portWrite(0x3C9, guestRead(farAddress(r.es, uint16_t(r.dx + i * 3 + c))));
        }
        break;
    case 0x15:
        portWrite(0x3C7, r.bl());
        r.dx = uint16_t((portRead(0x3C9) << 8) | (r.dx & 0xFF));
        r.cx = uint16_t(portRead(0x3C9) << 8);
        r.cx = uint16_t(r.cx | portRead(0x3C9));
        break;
    case 0x17:
        for (uint16_t i = 0; i < r.cx; ++i) {
            portWrite(0x3C7, uint8_t(r.bx + i));
            for (int c = 0; c < 3; ++c) guestWrite(farAddress(r.es, uint16_t(r.dx + i * 3 + c)), portRead(0x3C9));
        }
        break;
    default: break;
    }
}

void VgaCard::functionalityInfo(Registers& r) {
    uint32_t at = farAddress(r.es, r.di);
    for (int i = 0; i < 64; ++i) guestWrite(at + i, 0);
    guestWrite16(at + 0x00, FUNCTIONALITY_TABLE);
    guestWrite16(at + 0x02, 0xC000);
    for (int i = 0; i < 30; ++i) guestWrite(at + 0x04 + i, guestRead(BDA + 0x49 + i));
    guestWrite(at + 0x22, uint8_t(guestRead(BDA + 0x84) + 1));
    guestWrite(at + 0x23, guestRead(BDA + 0x85));
    guestWrite(at + 0x25, displayCombination());
    uint16_t colours = 16;
    if (table_->model == MemoryModel::Chain4 || table_->model == MemoryModel::Packed) colours = 256;
    if (table_->model == MemoryModel::Cga2) colours = 2;
    guestWrite16(at + 0x27, colours);
    guestWrite(at + 0x29, table_->model == MemoryModel::Text ? 8 : 1);
    uint8_t lines = table_->height >= 480 ? 3 : table_->height >= 400 ? 2 : table_->height >= 350 ? 1 : 0;
    guestWrite(at + 0x2A, lines);
    guestWrite(at + 0x31, 0x03);  // 256 KB
    r.setAl(0x1B);
}

uint8_t VgaCard::displayCombination() const {
    if (isMcga()) return DISPLAY_MCGA_COLOUR;
    return (regs_.misc & 1) ? DISPLAY_VGA_COLOUR : DISPLAY_VGA_MONO;
}

uint8_t VgaCard::egaSwitches() const {
    return config_.kind == CardKind::Ega200 ? EGA_SWITCHES_200_LINES : EGA_SWITCHES_ENHANCED;
}

void VgaCard::videoBios(Registers& r) {
    if (chipset_ && chipset_->biosCall(r)) return;
    switch (r.ah()) {
    case 0x00: {
        const ModeTable* table = findMode(r.al() & 0x7F);
        if (table) setMode(*table, r.al() & 0x80);
        break;
    }
    case 0x0F:
        r.setAl(uint8_t(guestRead(BDA + 0x49) | (guestRead(BDA + 0x87) & 0x80)));
        r.setAh(guestRead(BDA + 0x4A));
        r.setBh(guestRead(BDA + 0x62));
        break;
    case 0x10: paletteFunctions(r); break;
    case 0x12:
        if (r.bl() == 0x10 && !isMcga()) {
            r.setBh((regs_.misc & 1) ? 0 : 1);
            r.setBl(0x03);  // 256 KB
            r.cx = egaSwitches();  // feature bits 0
        }
        break;
    case 0x1A:
        if (!isEga() && r.al() == 0x00) {
            r.setAl(0x1A);
            r.bx = displayCombination();  // no alternate display
        }
        break;
    case 0x1B:
        if (!isEga() && r.bx == 0) functionalityInfo(r);
        break;
    default: break;
    }
}
