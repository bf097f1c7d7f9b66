// Every display adapter the viewer drives, one row each: the switch that
// chooses it, its name, the picture depths it shows, the mode it sets,
// whether it is drawn through 64 KB banks and whether its palette lives in
// a DAC (the fades need one). picexe info reads every fact of the rows; the
// viewer's own comparisons are checked against the rows when it is compiled
// (below), so that no row, name or text reaches the DOS program.
#pragma once

#include <stdint.h>

// The AdapterIds and the geometry types.
#include "adapters/adapter_types.h"

enum : uint8_t {
    ADAPTER_BANKED = 0x01,   // drawn through banks (the super VGA kinds)
    ADAPTER_HAS_DAC = 0x02,  // the palette is a VGA DAC's
};

struct AdapterFacts {
    const char* switchName;  // as the command tail gives it
    const char* name;        // picexe's name of the kind
    AdapterId id;
    uint8_t depths;          // bit n - 1 set: pictures of n bits per pixel are shown
    uint16_t mode;           // the BIOS (VBE) mode; the VGA's for pictures above 4 bits
    uint16_t planarMode;     // the mode for pictures of 2 to 4 bits, 0 for none
    uint8_t flags;
};

enum : uint8_t {
    DEPTHS_1_BIT = 0x01,
    DEPTHS_UP_TO_4 = 0x0F,
    DEPTHS_ALL = 0xFF,
};

// In picexe info's order. Mode 0 on the Hercules card: its 6845 is
// programmed directly, the BIOS has no graphics mode for it.
inline constexpr AdapterFacts ADAPTER_FACTS[] = {
    {"/CGA", "cga", ADAPTER_CGA, DEPTHS_1_BIT, 0x06, 0, 0},
    {"/HER", "hercules", ADAPTER_HERCULES, DEPTHS_1_BIT, 0, 0, 0},
    {"/EGA", "ega", ADAPTER_EGA, DEPTHS_UP_TO_4, 0x10, 0x10, 0},
    {"/VGA", "vga", ADAPTER_VGA, DEPTHS_ALL, 0x13, 0x12, ADAPTER_HAS_DAC},
    {"/PAR", "paradise", ADAPTER_PARADISE, DEPTHS_ALL, ADAPTER_PARADISE, 0, ADAPTER_BANKED | ADAPTER_HAS_DAC},
    {"/ATI", "ati", ADAPTER_ATI, DEPTHS_ALL, ADAPTER_ATI, 0, ADAPTER_BANKED | ADAPTER_HAS_DAC},
    {"/TRI", "trident", ADAPTER_TRIDENT, DEPTHS_ALL, ADAPTER_TRIDENT, 0, ADAPTER_BANKED | ADAPTER_HAS_DAC},
    {"/TNG", "tseng", ADAPTER_TSENG, DEPTHS_ALL, ADAPTER_TSENG, 0, ADAPTER_BANKED | ADAPTER_HAS_DAC},
    {"/OAK", "oak", ADAPTER_OAK, DEPTHS_ALL, ADAPTER_OAK, 0, ADAPTER_BANKED | ADAPTER_HAS_DAC},
    {"/VSA", "vesa", ADAPTER_VESA, DEPTHS_ALL, ADAPTER_VESA, 0, ADAPTER_BANKED | ADAPTER_HAS_DAC},
};
inline constexpr int ADAPTER_COUNT = sizeof ADAPTER_FACTS / sizeof ADAPTER_FACTS[0];

// The row of an adapter in ADAPTER_FACTS, -1 for ADAPTER_NONE.
constexpr int adapterRow(AdapterId id) {
    for (int row = 0; row < ADAPTER_COUNT; ++row)
        if (ADAPTER_FACTS[row].id == id) return row;
    return -1;
}

// The viewer asks its questions of the adapter by comparisons
// (isSuperVga, paletteInDac in adapter_types.h): shorter in the DOS program
// than a table read there. Here they are held to the table's flags.
constexpr bool viewerAgreesWithTable() {
    for (const AdapterFacts& facts : ADAPTER_FACTS) {
        if (isSuperVga(facts.id) != ((facts.flags & ADAPTER_BANKED) != 0)) return false;
        if (paletteInDac(facts.id) != ((facts.flags & ADAPTER_HAS_DAC) != 0)) return false;
    }
    return !isSuperVga(ADAPTER_NONE);
}
static_assert(viewerAgreesWithTable(), "isSuperVga or paletteInDac disagrees with ADAPTER_FACTS");
