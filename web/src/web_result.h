// What one call from the page's worker leaves behind: a JSON text that
// describes the outcome and, for calls that produce pixels or files, one
// block of bytes that the JSON points into by offset and length.
#pragma once

#include <stdint.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct WebResult {
    std::string json;
    std::vector<uint8_t> bytes;
};

WebResult& webResult();

// Sets the result to `description` (and leaves the bytes as they are).
void setResultJson(const nlohmann::json& description);

// A failure the page shows as it stands.
void setResultError(const std::string& message);

// Appends `count` bytes to the result's block and gives their offset.
size_t appendResultBytes(const void* data, size_t count);

// 0xRRGGBB pixels as RGBA bytes for a canvas, appended to the block.
size_t appendRgbaPixels(const std::vector<uint32_t>& pixels);
