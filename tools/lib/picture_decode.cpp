// Host decoder of PictureData.
#include "tools/lib/picture_decode.h"

#include <algorithm>

namespace {

// The fewest code bytes that can give `count` bytes of a line: literals for
// one byte, otherwise runs of up to 63.
uint64_t leastCode(uint64_t count) { return count <= 1 ? count : 2 * ((count + 62) / 63); }

// Reads one plane line from `data` at `at` into `out` (planeBytes bytes).
// Returns false when the data ends first; `at` is then where it stopped and
// `produced` how many bytes came out.
struct PlaneReader {
    const std::vector<uint8_t>& data;
    size_t at = 0;

    bool runLengthLine(int planeBytes, uint8_t* out, uint64_t& missing) {
        int produced = 0;
        while (produced < planeBytes) {
            if (at >= data.size()) {
                missing = leastCode(uint64_t(planeBytes - produced));
                return false;
            }
            uint8_t code = data[at++];
            if ((code & 0xC0) != 0xC0) {
                if (out) out[produced] = code;
                ++produced;
                continue;
            }
            int count = code & 0x3F;
            if (at >= data.size()) {
                int left = std::max(0, planeBytes - produced - count);
                missing = 1 + leastCode(uint64_t(left));
                return false;
            }
            uint8_t value = data[at++];
            // A run that reaches past the end of the line is cut there.
            for (int i = 0; i < count && produced < planeBytes; ++i) {
                if (out) out[produced] = value;
                ++produced;
            }
        }
        return true;
    }

    bool storedLine(int planeBytes, uint8_t* out) {
        if (data.size() - at < size_t(planeBytes)) return false;
        if (out) std::copy(data.begin() + long(at), data.begin() + long(at) + planeBytes, out);
        at += size_t(planeBytes);
        return true;
    }
};

}  // namespace

bool lineLayout(const PictureHeader& header, LineLayout& layout, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (header.bitsPerPixel <= 0) {
        return fail("bitsPerPixel " + std::to_string(header.bitsPerPixel) + " is no kind of picture");
    }
    if (header.width <= 0 || header.height <= 0) {
        return fail("the picture is " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                    " pixels: nothing to show");
    }
    layout.runLength = header.encoding == ENCODING_RUN_LENGTH;
    if (header.bitsPerPixel >= 2 && header.bitsPerPixel <= 4) {
        layout.planes = header.bitsPerPixel;
        layout.planeBytes = (header.width + 7) / 8;
    } else {
        if (header.bytesPerLine < 0) return fail("bytesPerLine " + std::to_string(header.bytesPerLine) + " is negative");
        layout.planes = 1;
        layout.planeBytes = header.bytesPerLine;
    }
    return true;
}

DataWalk walkPictureData(const PictureHeader& header, const LineLayout& layout, const std::vector<uint8_t>& data) {
    DataWalk walk;
    PlaneReader reader{data};
    const uint64_t storedLine = uint64_t(layout.planes) * uint64_t(layout.planeBytes);
    for (int y = 0; y < header.height; ++y) {
        const size_t lineStart = reader.at;
        for (int plane = 0; plane < layout.planes; ++plane) {
            uint64_t missing = 0;
            bool whole = layout.runLength ? reader.runLengthLine(layout.planeBytes, nullptr, missing)
                                          : reader.storedLine(layout.planeBytes, nullptr);
            if (whole) continue;
            const uint64_t laterLines = uint64_t(header.height - y - 1);
            if (layout.runLength) {
                const uint64_t laterPlanes = uint64_t(layout.planes - plane - 1) + laterLines * uint64_t(layout.planes);
                walk.bytesMissing = missing + laterPlanes * leastCode(uint64_t(layout.planeBytes));
            } else {
                walk.bytesMissing = storedLine * uint64_t(header.height - y) - (data.size() - lineStart);
            }
            return walk;
        }
        walk.lineBytes.push_back(uint32_t(reader.at - lineStart));
        walk.bytesUsed += reader.at - lineStart;
        ++walk.linesWhole;
    }
    return walk;
}

bool decodePicture(const PictureHeader& header, const std::vector<uint8_t>& data, uint64_t maxPixels,
                   DecodedPicture& picture, std::string* error) {
    LineLayout layout;
    if (!lineLayout(header, layout, error)) return false;
    const int width = header.width;
    const int height = header.height;
    if (uint64_t(width) * uint64_t(height) > maxPixels) {
        if (error) {
            *error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels, more than the " + std::to_string(maxPixels) + " picexe handles";
        }
        return false;
    }
    picture = DecodedPicture{};
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = header.bitsPerPixel;
    picture.indices.assign(size_t(width) * size_t(height), 0);
    std::vector<uint8_t> line(size_t(layout.planes) * size_t(layout.planeBytes));
    PlaneReader reader{data};
    for (int y = 0; y < height; ++y) {
        for (int plane = 0; plane < layout.planes; ++plane) {
            uint8_t* out = line.data() + size_t(plane) * size_t(layout.planeBytes);
            uint64_t missing = 0;
            bool whole = layout.runLength ? reader.runLengthLine(layout.planeBytes, out, missing)
                                          : reader.storedLine(layout.planeBytes, out);
            if (!whole) {
                if (error) {
                    *error = "the picture data ends in line " + std::to_string(y) + " of " + std::to_string(height);
                }
                return false;
            }
        }
        uint8_t* row = picture.indices.data() + size_t(y) * size_t(width);
        const int bytes = layout.planeBytes;
        if (header.bitsPerPixel == 1) {
            for (int x = 0; x < width && x / 8 < bytes; ++x) row[x] = (line[size_t(x / 8)] >> (7 - x % 8)) & 1;
        } else if (header.bitsPerPixel <= 4) {
            for (int x = 0; x < width; ++x) {
                uint8_t value = 0;
                for (int plane = 0; plane < layout.planes; ++plane) {
                    value |= uint8_t(((line[size_t(plane) * size_t(bytes) + size_t(x / 8)] >> (7 - x % 8)) & 1) << plane);
                }
                row[x] = value;
            }
        } else {
            std::copy(line.begin(), line.begin() + std::min(width, bytes), row);
        }
    }
    return true;
}

std::string withThousands(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

uint64_t leastDataBytes(const LineLayout& layout, int height) {
    const uint64_t perPlane = layout.runLength ? leastCode(uint64_t(layout.planeBytes)) : uint64_t(layout.planeBytes);
    return perPlane * uint64_t(layout.planes) * uint64_t(std::max(0, height));
}

std::string viewerLimitProblem(uint64_t fileBytes, const std::vector<uint32_t>& lineBytes) {
    const uint64_t loadImage = fileBytes > DOS_HEADER_BYTES ? fileBytes - DOS_HEADER_BYTES : 0;
    if (loadImage > VIEWER_MAX_LOAD_IMAGE_BYTES) {
        return "the load image would be " + withThousands(loadImage) + " bytes; DOS can give the viewer at most " +
               withThousands(VIEWER_MAX_LOAD_IMAGE_BYTES) + " (600 KB)";
    }
    if (!lineBytes.empty() && lineBytes[0] > VIEWER_MAX_FIRST_LINE_BYTES) {
        return "the first line takes " + withThousands(lineBytes[0]) + " bytes of code; the viewer reads at most " +
               withThousands(VIEWER_MAX_FIRST_LINE_BYTES) + " there";
    }
    for (size_t y = 1; y < lineBytes.size(); ++y) {
        const uint64_t pair = uint64_t(lineBytes[y - 1]) + lineBytes[y];
        if (pair > VIEWER_MAX_TWO_LINES_BYTES) {
            return "lines " + std::to_string(y - 1) + " and " + std::to_string(y) + " take " + withThousands(pair) +
                   " bytes of code together; the viewer reads at most " + withThousands(VIEWER_MAX_TWO_LINES_BYTES) +
                   " in two lines in a row";
        }
    }
    return {};
}

PictureColours pictureColours(int bitsPerPixel, const std::array<uint8_t, 768>& palette) {
    PictureColours result;
    result.palette = palette;
    if (bitsPerPixel == 1) {
        result.palette.fill(0);
        result.palette[3] = result.palette[4] = result.palette[5] = 0xFF;
        result.colours = 2;
        result.pngDepth = 1;
    } else if (bitsPerPixel <= 4) {
        result.colours = 1 << bitsPerPixel;
        result.pngDepth = bitsPerPixel == 2 ? 2 : 4;
    }
    return result;
}
