// Card options from the page: the same names and defaults as the options of
// `picexe show`.
#include "web/src/card_options.h"

#include "tools/lib/key_names.h"

namespace {

// An integer member within [low, high]; false (with a message) when present
// and not such an integer.
bool readInt(const nlohmann::json& options, const char* name, int low, int high, int& value, std::string* error) {
    if (!options.contains(name)) return true;
    const nlohmann::json& item = options[name];
    if (!item.is_number_integer() || item.get<long long>() < low || item.get<long long>() > high) {
        *error = std::string(name) + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    value = item.get<int>();
    return true;
}

bool readFlag(const nlohmann::json& options, const char* name, bool& value) {
    if (options.contains(name) && options[name].is_boolean()) value = options[name].get<bool>();
    return true;
}

}  // namespace

bool requestFromOptions(const nlohmann::json& options, RunRequest& request, std::string* error) {
    CardConfig& config = request.card;
    const std::string card = options.value("card", std::string("vga"));
    if (!cardKindFromName(card, config.kind)) {
        *error = "unknown card '" + card + "'";
        return false;
    }
    request.commandTail = options.value("args", std::string());
    if (!parseKeyList(options.value("keys", std::string()), request.keys, error)) return false;
    int ticks = int(request.tickLimit);
    VesaKnobs& vesa = config.vesa;
    bool windowFunction = vesa.windowFunction, has0101 = vesa.listHas0101, terminated = vesa.listTerminated;
    bool noWindowFunction = !windowFunction, no0101 = !has0101, noEndMark = !terminated;
    const bool ok = readInt(options, "ticks", 1, 400000, ticks, error) &&
                    readInt(options, "vesaGranularity", 0, 64, vesa.granularityKb, error) &&
                    readInt(options, "vesaWindowSize", 0, 64, vesa.windowSizeKb, error) &&
                    readInt(options, "vesaPitch", 0, 65535, vesa.bytesPerScanLine, error) &&
                    readInt(options, "vesaLines", 0, 65535, vesa.yResolution, error) &&
                    readFlag(options, "vesaNoWindowFunction", noWindowFunction) &&
                    readFlag(options, "vesaNo0101", no0101) && readFlag(options, "vesaNoEndMark", noEndMark) &&
                    readFlag(options, "vesaFail", vesa.infoFails) &&
                    readFlag(options, "herculesNoStatus", config.herculesNoStatus) &&
                    readInt(options, "startMode", -1, 255, config.startMode, error) &&
                    readInt(options, "sequencer0B", -1, 255, config.sequencer0BId, error) &&
                    readInt(options, "tridentId", 0, 255, config.tridentChipId, error) &&
                    readInt(options, "oakVersion", 0, 7, config.oakChipVersion, error) &&
                    readInt(options, "tsengCrtc33Bits", 0, 255, config.tsengCrtc33Bits, error) &&
                    readFlag(options, "unmappedA000Floats", config.unmappedA000Floats) &&
                    readInt(options, "videoMemory", 64, 4096, config.videoMemoryKb, error);
    if (!ok) return false;
    vesa.windowFunction = !noWindowFunction;
    vesa.listHas0101 = !no0101;
    vesa.listTerminated = !noEndMark;
    request.tickLimit = uint32_t(ticks);
    return true;
}

const char* adapterName(uint16_t adapter) {
    switch (adapter) {
    case 0x0001: return "cga";
    case 0x0003: return "ega";
    case 0x0007: return "hercules";
    case 0x0009: return "vga";
    case 0x002E: return "tseng";
    case 0x0053: return "oak";
    case 0x005D: return "trident";
    case 0x005F: return "paradise";
    case 0x0062: return "ati";
    case 0x0101: return "vesa";
    default: return "none";
    }
}
