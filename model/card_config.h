// Which display adapter the model PC has, and the knobs that make it answer
// the way odd machines do.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/video_card.h"

enum class CardKind {
    None,      // a monochrome text card without graphics or Hercules status
    Cga,
    Tandy,     // a CGA whose A0000-AFFFF is system RAM (Tandy 1000, PCjr, 704 KB PCs)
    Hercules,
    Ega,
    Ega200,    // an EGA on a 200-line colour monitor: no 350-line modes
    Mcga,      // the CGA modes, mode 11h and mode 13h, a DAC, no planes
    Vga,
    Paradise,
    Ati,
    Trident,
    Tseng,
    Oak,
    Vesa,
};

struct VesaKnobs {
    int granularityKb = 64;        // WinGranularity
    int windowSizeKb = 64;         // WinSize
    int bytesPerScanLine = 640;    // BytesPerScanLine of mode 0x0101
    int yResolution = 480;         // YResolution of mode 0x0101
    bool windowFunction = true;    // false: WinFuncPtr is 0000:0000
    bool listHas0101 = true;       // false: the mode list lacks 0x0101
    bool listTerminated = true;    // false: the mode list has no 0xFFFF end mark
    bool infoFails = false;        // true: 4F00h answers AX=014Fh
    // A window smaller than 64 KB: by default the rest of the 64 KB at A000
    // does not answer, as the VBE has it; true maps all 64 KB from the
    // window's position on, as a chip whose window is 64 KB whatever
    // WinSize says.
    bool windowReaches64K = false;
};

struct CardConfig {
    CardKind kind = CardKind::Vga;
    VesaKnobs vesa;
    bool herculesNoStatus = false;  // Hercules whose status bit 7 never changes
    int startMode = -1;             // BIOS mode at power-on; -1: the card's usual one
    int videoMemoryKb = 1024;       // super VGA and VESA cards
    // Sequencer register 0Bh: >= 0 makes any VGA-family card read this value
    // there (a card that answers like a Trident 8800CS with 02h); -1 leaves
    // each card its own answer (the Trident chip id below, 0 elsewhere).
    int sequencer0BId = -1;
    int tridentChipId = 0x03;       // Trident Sequencer 0Bh: 03h 8900B, 04h 8900C, 33h 8900CL/D
    int oakChipVersion = 2;         // Oak 3DEh bits 5-7: 0 OTI-037C, 2 OTI-067, 5 OTI-077
    int tsengCrtc33Bits = 0x0F;     // Tseng CRTC 33h bits that the chip keeps
    // EGA and VGA: true leaves A0000-AFFFF unanswered (FFh) while a text mode
    // maps only B8000, as the hardware does; CGA and Hercules: true leaves it
    // unanswered always. False answers with plain RAM there, as a PC whose
    // every empty page is backed by memory does.
    bool unmappedA000Floats = true;
    // Super VGA chipset cards: true makes the BIOS refuse the chip's own
    // 640x480x256 mode (the old mode stays), as some BIOSes of the kind do.
    bool chipsetModeRefused = false;
};

// Builds the card; nullptr never (CardKind::None gives a card that answers
// nothing but the text-mode BIOS calls).
std::unique_ptr<VideoCard> makeCard(const CardConfig& config);

// "vga" -> CardKind::Vga and back; false for an unknown name.
bool cardKindFromName(const std::string& name, CardKind& kind);
const char* cardKindName(CardKind kind);
// Every name cardKindFromName takes, in the order of the kinds: the help and
// the completion of `--card` list these.
std::vector<const char*> cardKindNames();

// One maker per family of cards, each in the family's own file.
std::unique_ptr<VideoCard> makeNoCard(const CardConfig& config);        // no_card.cpp
std::unique_ptr<VideoCard> makeCgaCard(const CardConfig& config);       // cga_card.cpp
std::unique_ptr<VideoCard> makeHerculesCard(const CardConfig& config);  // hercules_card.cpp
std::unique_ptr<VideoCard> makeEgaCard(const CardConfig& config);       // ega_card.cpp
// VGA and every super VGA kind (the chipset and VESA BIOS plug into it).
std::unique_ptr<VideoCard> makeVgaFamilyCard(const CardConfig& config); // vga_card.cpp
