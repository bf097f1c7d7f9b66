// What the monitor shows: the picture of the current mode at its native size
// in true colour, read from video memory the way the display side of the
// card reads it: start address from CRTC 0Ch/0Dh, line pitch from CRTC 13h
// (packed super VGA modes: the mode's own pitch), colour plane enable,
// attribute palette (with colour select 14h), PEL mask, DAC. The EGA sends
// its 6-bit colour codes (rgbRGB) straight to the monitor. A blanked
// display (Sequencer 01h bit 5, or PAS = 0 in the attribute index) is black.
#include "model/vga_card.h"

namespace {
uint8_t expand6(uint8_t v) { return uint8_t(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

uint32_t egaColour(uint8_t code) {
    auto gun = [code](int primary, int secondary) {
        return uint32_t(((code >> primary) & 1) * 0xAA + ((code >> secondary) & 1) * 0x55);
    };
    return (gun(2, 5) << 16) | (gun(1, 4) << 8) | gun(0, 3);
}

// The shape of one pixel (width : height) when the mode fills a 4:3 screen;
// the PNG writer turns it into pHYs pixels per unit (320x200 gives 6:5).
void setAspect(ScreenImage& image) {
    if (image.width == 320 && image.height == 200) image.aspectX = 5, image.aspectY = 6;
    else if (image.width == 640 && image.height == 350) image.aspectX = 35, image.aspectY = 48;
    else if (image.width == 640 && image.height == 200) image.aspectX = 5, image.aspectY = 12;
}
}  // namespace

uint32_t VgaCard::dacColour(uint8_t index) const {
    const uint8_t* rgb = regs_.dac[index & regs_.pelMask];
    return (uint32_t(expand6(rgb[0])) << 16) | (uint32_t(expand6(rgb[1])) << 8) | expand6(rgb[2]);
}

uint32_t VgaCard::attributeColour(uint8_t pixel) const {
    const uint8_t* a = regs_.attr;
    uint8_t code = a[pixel & a[0x12] & 0x0F] & 0x3F;
    if (isEga()) return egaColour(code);
    if (a[0x10] & 0x80) code = uint8_t((code & 0x0F) | ((a[0x14] & 0x03) << 4));
    code = uint8_t(code | ((a[0x14] & 0x0C) << 4));
    return dacColour(code);
}

ScreenImage VgaCard::screen() const {
    const ModeTable& t = *table_;
    ScreenImage image;
    image.mode = mode_;
    image.width = t.width;
    image.height = t.height;
    setAspect(image);
    if (t.model == MemoryModel::Text) return image;
    image.graphics = true;
    uint32_t pitch = t.model == MemoryModel::Packed ? pitch_ : 0;
    if (t.model == MemoryModel::Packed && pitch > 0) {
        uint32_t fit = videoMemoryBytes() / pitch;
        if (uint32_t(image.height) > fit) image.height = int(fit);
    }
    image.pixels.assign(size_t(image.width) * image.height, 0);
    if ((regs_.seq[1] & 0x20) || !(regs_.attrIndex & 0x20)) return image;

    uint32_t start = (uint32_t(regs_.crtc[0x0C]) << 8) | regs_.crtc[0x0D];
    uint32_t* out = image.pixels.data();
    // The registers do not change while the screen is read: every colour a
    // pixel value can give is looked up once.
    uint32_t colours[256];
    if (t.model == MemoryModel::Planar || t.model == MemoryModel::Cga2)
        for (int v = 0; v < 16; ++v) colours[v] = attributeColour(uint8_t(v));
    else
        for (int v = 0; v < 256; ++v) colours[v] = dacColour(uint8_t(v));
    switch (t.model) {
    case MemoryModel::Planar:
        pitch = regs_.crtc[0x13] * 2u;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; x += 8) {
                uint32_t o = start + y * pitch + x / 8;
                uint8_t planes[4];
                for (int p = 0; p < 4; ++p) planes[p] = planeByte(p, o);
                for (int k = 0; k < 8 && x + k < image.width; ++k) {
                    int bit = 7 - k;
                    uint8_t v = 0;
                    for (int p = 0; p < 4; ++p) v |= uint8_t(((planes[p] >> bit) & 1) << p);
                    *out++ = colours[v];
                }
            }
        }
        break;
    case MemoryModel::Cga2:
        pitch = regs_.crtc[0x13] * 2u;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                uint32_t o = start + (y >> 1) * pitch + (y & 1) * 0x2000u + x / 8;
                *out++ = colours[(planeByte(0, o) >> (7 - (x & 7))) & 1];
            }
        }
        break;
    case MemoryModel::Chain4:
        pitch = regs_.crtc[0x13] * 8u;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                uint32_t n = start * 4 + y * pitch + x;
                uint8_t v = chain4Linear_ ? vram_[n % vram_.size()] : planeByte(int(n & 3), n & ~3u);
                *out++ = colours[v];
            }
        }
        break;
    case MemoryModel::Packed:
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) *out++ = colours[vram_[(start * 4 + y * pitch + x) % vram_.size()]];
        }
        break;
    case MemoryModel::Text: break;
    }
    return image;
}
