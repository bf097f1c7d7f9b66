// The result block that the worker reads after each call, and the calls that
// read it.
#include "web/src/web_result.h"

#include <emscripten/emscripten.h>

WebResult& webResult() {
    static WebResult result;
    return result;
}

void setResultJson(const nlohmann::json& description) { webResult().json = description.dump(); }

void setResultError(const std::string& message) {
    webResult().bytes.clear();
    setResultJson({{"ok", false}, {"message", message}});
}

size_t appendResultBytes(const void* data, size_t count) {
    std::vector<uint8_t>& bytes = webResult().bytes;
    const size_t at = bytes.size();
    const uint8_t* from = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), from, from + count);
    return at;
}

size_t appendRgbaPixels(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t>& bytes = webResult().bytes;
    const size_t at = bytes.size();
    bytes.resize(at + pixels.size() * 4);
    uint8_t* out = bytes.data() + at;
    for (uint32_t pixel : pixels) {
        *out++ = uint8_t(pixel >> 16);
        *out++ = uint8_t(pixel >> 8);
        *out++ = uint8_t(pixel);
        *out++ = 0xFF;
    }
    return at;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* web_result_json() { return webResult().json.c_str(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* web_result_bytes() { return webResult().bytes.data(); }
EMSCRIPTEN_KEEPALIVE size_t web_result_size() { return webResult().bytes.size(); }
EMSCRIPTEN_KEEPALIVE void web_result_clear() {
    webResult().json.clear();
    webResult().bytes.clear();
    webResult().bytes.shrink_to_fit();
}

}  // extern "C"
