// The knobs of the modelled card, in one table: `picexe show` makes its
// options from it and the web page reads its JSON members from it, so both
// take the same knobs in the same order with the same defaults.
#pragma once

#include <stdint.h>

#include <span>

#include "model/card_config.h"

// A whole-number knob: `--option N` on the command line, `"member": N` from
// the page, which also holds it to [low, high] (the page takes values from a
// form; the command line leaves the model to take what it is given).
struct CardNumberKnob {
    const char* option;
    const char* member;
    int low, high;
    int& (*field)(CardConfig&);
    const char* help;
    bool showDefault;  // the help shows the default
};

// A yes/no knob: `--option` sets the field to `optionSets`; from the page,
// `"member": true` sets it to `memberSets` and false to the other value.
// A knob without a member is the command line's only.
struct CardFlagKnob {
    const char* option;
    const char* member;
    bool& (*field)(CardConfig&);
    bool optionSets, memberSets;
    const char* help;
};

// One knob of either kind, in the order the help lists them.
struct CardKnob {
    const CardNumberKnob* number;
    const CardFlagKnob* flag;
};

std::span<const CardKnob> cardKnobs();

// The adapter a run settled on, by the name `--card` gives it.
const char* adapterName(uint16_t adapter);
