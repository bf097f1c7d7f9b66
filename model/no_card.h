// A monochrome text card and nothing more: 4 KB of text memory at B000h, a
// BIOS that knows mode 7 only, no graphics and no Hercules status bit.
#pragma once

#include <stdint.h>

#include "model/card_config.h"
#include "model/video_card.h"

class NoCard : public VideoCard {
public:
    explicit NoCard(const CardConfig& config);

    void attach(Machine& machine) override;
    uint8_t portRead(uint16_t port) override;
    void portWrite(uint16_t port, uint8_t value) override { (void)port; (void)value; }
    uint8_t memoryRead(uint32_t linear) override;
    void memoryWrite(uint32_t linear, uint8_t value) override;
    void videoBios(Registers& registers) override;
    int currentMode() const override { return mode_; }
    ScreenImage screen() const override;

    enum : uint32_t { TEXT_BYTES = 0x1000, TEXT_START = 0xB0000, TEXT_WINDOW_END = 0xB8000 };

private:
    void clearText();
    void writeBiosData() const;

    int mode_ = 7;
    uint8_t text_[TEXT_BYTES] = {};
};
