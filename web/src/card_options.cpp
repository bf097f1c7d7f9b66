// Card options from the page: the card, the command tail, the keys and the
// tick limit, and the knobs `picexe show` takes, from its table of them.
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

// A yes/no member sets the knob when it is a boolean; anything else leaves it.
void readFlag(const nlohmann::json& options, const CardFlagKnob& knob, CardConfig& config) {
    if (!options.contains(knob.member) || !options[knob.member].is_boolean()) return;
    knob.field(config) = options[knob.member].get<bool>() ? knob.memberSets : !knob.memberSets;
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
    if (!readInt(options, "ticks", 1, 400000, ticks, error)) return false;
    for (const CardKnob& knob : cardKnobs()) {
        if (const CardNumberKnob* number = knob.number) {
            if (!readInt(options, number->member, number->low, number->high, number->field(config), error)) return false;
        } else if (knob.flag->member) {
            readFlag(options, *knob.flag, config);
        }
    }
    request.tickLimit = uint32_t(ticks);
    return true;
}
