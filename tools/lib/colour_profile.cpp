// Pixels converted by their ICC profile to sRGB: see colour_profile.h.
#include "tools/lib/colour_profile.h"

#include <lcms2.h>

#include <memory>

namespace {

struct CloseProfile {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct DeleteTransform {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, CloseProfile>;
using Transform = std::unique_ptr<void, DeleteTransform>;

cmsUInt32Number formatOf(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::rgb8: return TYPE_RGB_8;
        case PixelLayout::rgba8: return TYPE_RGBA_8;
        case PixelLayout::rgb16: return TYPE_RGB_16;
        case PixelLayout::rgba16: return TYPE_RGBA_16;
    }
    return TYPE_RGB_8;
}

}  // namespace

bool convertToSrgb(void* pixels, size_t count, PixelLayout layout, const uint8_t* profile, size_t profileBytes) {
    if (!profile || profileBytes == 0) return false;
    const Profile from(cmsOpenProfileFromMem(profile, cmsUInt32Number(profileBytes)));
    if (!from || cmsGetColorSpace(from.get()) != cmsSigRgbData) return false;
    const Profile to(cmsCreate_sRGBProfile());
    if (!to) return false;
    const bool alpha = layout == PixelLayout::rgba8 || layout == PixelLayout::rgba16;
    const cmsUInt32Number format = formatOf(layout);
    const Transform transform(cmsCreateTransform(from.get(), format, to.get(), format, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOCACHE | (alpha ? cmsFLAGS_COPY_ALPHA : 0)));
    if (!transform) return false;
    // In slices, so that a count beyond what one call takes is converted too.
    const size_t pixelBytes = (alpha ? 4 : 3) * (layout == PixelLayout::rgb16 || layout == PixelLayout::rgba16 ? 2 : 1);
    uint8_t* at = static_cast<uint8_t*>(pixels);
    for (size_t left = count; left > 0;) {
        const size_t slice = left < (size_t(1) << 24) ? left : size_t(1) << 24;
        cmsDoTransform(transform.get(), at, at, cmsUInt32Number(slice));
        at += slice * pixelBytes;
        left -= slice;
    }
    return true;
}
