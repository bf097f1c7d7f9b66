// The Hercules Graphics Card: a monochrome text card (6845 at 3B4h/3B5h,
// mode control 3B8h, status 3BAh) with 64 KB of memory at B000h, two 720x348
// graphics pages and the configuration switch 3BFh that allows them.
#pragma once

#include <stdint.h>

#include "model/card_config.h"
#include "model/mc6845.h"
#include "model/unmapped_a000.h"
#include "model/video_card.h"

class HerculesCard : public VideoCard {
public:
    explicit HerculesCard(const CardConfig& config);

    void attach(Machine& machine) override;
    uint8_t portRead(uint16_t port) override;
    void portWrite(uint16_t port, uint8_t value) override;
    uint8_t memoryRead(uint32_t linear) override;
    void memoryWrite(uint32_t linear, uint8_t value) override;
    void videoBios(Registers& registers) override;
    int currentMode() const override { return mode_; }
    ScreenImage screen() const override;

    // For tests: the registers as the card holds them.
    uint8_t crtcRegister(int i) const { return crtc_.reg(i); }
    uint8_t modeControl() const { return modeControl_; }
    uint8_t configSwitch() const { return configSwitch_; }
    // Port 3BAh as it reads at `cycles` of the model's clock.
    uint8_t statusAt(uint64_t cycles) const;

    enum : uint32_t { MEMORY_BYTES = 0x10000, MEMORY_START = 0xB0000, PAGE_BYTES = 0x8000 };

private:
    void setTextMode();
    void writeBiosData() const;

    Mc6845 crtc_;
    uint8_t modeControl_ = 0;
    uint8_t configSwitch_ = 0;
    int mode_ = 7;
    bool noStatus_ = false;
    uint8_t memory_[MEMORY_BYTES] = {};
    UnmappedA000 a000_;
};
