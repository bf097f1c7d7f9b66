// The IBM Color Graphics Adapter: a 6845 at 3D4h/3D5h, mode control 3D8h,
// colour select 3D9h, status 3DAh, 16 KB of memory at B800h and the CGA
// video BIOS (modes 0-6). The Tandy kind is the same card in a machine whose
// system RAM reaches through A0000-AFFFF.
#pragma once

#include <stdint.h>

#include "model/card_config.h"
#include "model/mc6845.h"
#include "model/unmapped_a000.h"
#include "model/video_card.h"

class CgaCard : public VideoCard {
public:
    explicit CgaCard(const CardConfig& config);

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
    uint8_t colourSelect() const { return colourSelect_; }
    // Port 3DAh as it reads at `cycles` of the model's clock.
    uint8_t statusAt(uint64_t cycles) const;

    enum : uint32_t { MEMORY_BYTES = 0x4000, MEMORY_START = 0xB8000 };

private:
    bool setMode(uint8_t mode, bool clear);
    void writeBiosData() const;

    Mc6845 crtc_;
    uint8_t modeControl_ = 0;
    uint8_t colourSelect_ = 0;
    int mode_ = 3;
    uint8_t memory_[MEMORY_BYTES] = {};
    UnmappedA000 a000_;
};
