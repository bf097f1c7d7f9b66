// Picks the card maker for a kind, and the names the command line uses.
#include "model/card_config.h"

namespace {
// One table ties each card kind to its name, and the lookups in both directions and the name list
// all scan it; makeCard instead switches on the kind.
struct KindName {
    CardKind kind;
    const char* name;
};
// Row order is the order cardKindNames returns, so keep it in step with the enum.
const KindName kKindNames[] = {
    {CardKind::None, "none"},         {CardKind::Cga, "cga"},     {CardKind::Tandy, "tandy"},
    {CardKind::Hercules, "hercules"}, {CardKind::Ega, "ega"},     {CardKind::Ega200, "ega200"},
    {CardKind::Mcga, "mcga"},         {CardKind::Vga, "vga"},     {CardKind::Paradise, "paradise"},
    {CardKind::Ati, "ati"},           {CardKind::Trident, "trident"}, {CardKind::Tseng, "tseng"},
    {CardKind::Oak, "oak"},           {CardKind::Vesa, "vesa"},
};
}  // namespace

std::unique_ptr<VideoCard> makeCard(const CardConfig& config) {
    switch (config.kind) {
    case CardKind::None: return makeNoCard(config);
    case CardKind::Cga:
    case CardKind::Tandy: return makeCgaCard(config);
    case CardKind::Hercules: return makeHerculesCard(config);
    case CardKind::Ega:
    case CardKind::Ega200: return makeEgaCard(config);
    // Mcga, Vga and the super VGA kinds land here, as would a new kind without its own case.
    default: return makeVgaFamilyCard(config);
    }
}

// The match is exact: "vga" gives Vga, while "VGA" returns false and leaves kind untouched.
bool cardKindFromName(const std::string& name, CardKind& kind) {
    for (const KindName& entry : kKindNames) {
        if (name == entry.name) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

std::vector<const char*> cardKindNames() {
    std::vector<const char*> names;
    // The pointers are to string literals, so they outlive the vector.
    for (const KindName& entry : kKindNames) names.push_back(entry.name);
    return names;
}

const char* cardKindName(CardKind kind) {
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind) return entry.name;
    }
    // Reached only for a kind without a row.
    return "?";
}
