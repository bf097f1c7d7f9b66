#include "tools/picexe/card_knobs.h"

#include "adapters/adapter_table.h"

namespace {

const CardNumberKnob vesaGranularity{"--vesa-granularity", "vesaGranularity", 0, 64,
    [](CardConfig& c) -> int& { return c.vesa.granularityKb; },
    "VESA card: WinGranularity in KB (64, 16, 4, ...)", false};
const CardNumberKnob vesaWindowSize{"--vesa-window-size", "vesaWindowSize", 0, 64,
    [](CardConfig& c) -> int& { return c.vesa.windowSizeKb; }, "VESA card: WinSize in KB", false};
const CardNumberKnob vesaPitch{"--vesa-pitch", "vesaPitch", 0, 65535,
    [](CardConfig& c) -> int& { return c.vesa.bytesPerScanLine; }, "VESA card: BytesPerScanLine of mode 0x101", false};
const CardNumberKnob vesaLines{"--vesa-lines", "vesaLines", 0, 65535,
    [](CardConfig& c) -> int& { return c.vesa.yResolution; }, "VESA card: YResolution of mode 0x101", false};
const CardFlagKnob vesaNoWindowFunction{"--vesa-no-window-function", "vesaNoWindowFunction",
    [](CardConfig& c) -> bool& { return c.vesa.windowFunction; }, false, false,
    "VESA card: WinFuncPtr is 0000:0000 (window set through INT 10h)"};
const CardFlagKnob vesaNo0101{"--vesa-no-0101", "vesaNo0101",
    [](CardConfig& c) -> bool& { return c.vesa.listHas0101; }, false, false,
    "VESA card: the mode list lacks 0x0101"};
const CardFlagKnob vesaNoEndMark{"--vesa-no-end-mark", "vesaNoEndMark",
    [](CardConfig& c) -> bool& { return c.vesa.listTerminated; }, false, false,
    "VESA card: the mode list has no 0xFFFF end mark"};
const CardFlagKnob vesaFail{"--vesa-fail", "vesaFail", [](CardConfig& c) -> bool& { return c.vesa.infoFails; },
    true, true, "VESA card: the information call answers 0x014F (failed)"};
const CardFlagKnob vesaWindowReaches64K{"--vesa-window-reaches-64k", nullptr,
    [](CardConfig& c) -> bool& { return c.vesa.windowReaches64K; }, true, true,
    "VESA card: a window smaller than 64 KB still maps all 64 KB at A000 from its position on "
    "(by default the rest does not answer)"};
const CardFlagKnob herculesNoStatus{"--hercules-no-status", "herculesNoStatus",
    [](CardConfig& c) -> bool& { return c.herculesNoStatus; }, true, true,
    "Hercules card whose status bit 7 never changes (detected as no adapter)"};
const CardNumberKnob startMode{"--start-mode", "startMode", -1, 255,
    [](CardConfig& c) -> int& { return c.startMode; },
    "BIOS video mode at power-on (e.g. 3 for a CGA in colour text mode)", false};
const CardNumberKnob sequencer0B{"--sequencer-0b", "sequencer0B", -1, 255,
    [](CardConfig& c) -> int& { return c.sequencer0BId; },
    "Any card: what Sequencer register 0Bh reads (e.g. 2 for a Trident 8800CS, seen as a VGA)", false};
const CardNumberKnob tridentId{"--trident-id", "tridentId", 0, 255,
    [](CardConfig& c) -> int& { return c.tridentChipId; },
    "Trident card: its chip id in Sequencer 0Bh (3 8900B, 4 8900C, 0x33 8900CL)", true};
const CardNumberKnob oakVersion{"--oak-version", "oakVersion", 0, 7,
    [](CardConfig& c) -> int& { return c.oakChipVersion; },
    "Oak card: chip version in port 3DEh bits 5-7 (0 OTI-037C, 2 OTI-067, 5 OTI-077)", true};
const CardNumberKnob tsengCrtc33Bits{"--tseng-crtc33-bits", "tsengCrtc33Bits", 0, 255,
    [](CardConfig& c) -> int& { return c.tsengCrtc33Bits; },
    "Tseng card: the bits of CRTC register 33h that keep their value (0x0F; 0xF0 fails the test)", true};
// The option names what it gives (RAM at A000), the page's member what the
// model keeps (nothing answering there).
const CardFlagKnob unmappedA000{"--unmapped-a000-ram", "unmappedA000Floats",
    [](CardConfig& c) -> bool& { return c.unmappedA000Floats; }, false, true,
    "Plain RAM answers at A0000-AFFFF: on EGA and VGA cards while a text mode maps only B8000, on "
    "CGA and Hercules cards always. By default nothing answers there (reads give FFh), as on the hardware."};
const CardFlagKnob chipsetModeRefused{"--chipset-mode-refused", "chipsetModeRefused",
    [](CardConfig& c) -> bool& { return c.chipsetModeRefused; }, true, true,
    "Super VGA chipset card: its BIOS refuses the chip's 640x480x256 mode and keeps the old one"};
const CardNumberKnob videoMemory{"--video-memory", "videoMemory", 64, 4096,
    [](CardConfig& c) -> int& { return c.videoMemoryKb; }, "Super VGA video memory in KB", true};

const CardKnob knobs[] = {
    {&vesaGranularity, nullptr}, {&vesaWindowSize, nullptr},  {&vesaPitch, nullptr},
    {&vesaLines, nullptr},       {nullptr, &vesaNoWindowFunction}, {nullptr, &vesaNo0101},
    {nullptr, &vesaNoEndMark},   {nullptr, &vesaFail},        {nullptr, &vesaWindowReaches64K},
    {nullptr, &herculesNoStatus}, {&startMode, nullptr},      {&sequencer0B, nullptr},
    {&tridentId, nullptr},       {&oakVersion, nullptr},      {&tsengCrtc33Bits, nullptr},
    {nullptr, &unmappedA000},    {&videoMemory, nullptr},     {nullptr, &chipsetModeRefused},
};

}  // namespace

std::span<const CardKnob> cardKnobs() { return knobs; }

const char* adapterName(uint16_t adapter) {
    const int row = adapterRow(AdapterId(adapter));
    return row < 0 ? "none" : ADAPTER_FACTS[row].name;
}
