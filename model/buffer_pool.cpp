// The model's buffer pool (model/buffer_pool.h): per thread, so
// that runs on several threads never share one.
#include "model/buffer_pool.h"

#include <string.h>

namespace {
constexpr size_t kKept = 8;
thread_local std::vector<std::vector<uint8_t>> t_kept;
}  // namespace

std::vector<uint8_t> takeZeroedBuffer(size_t bytes) {
    for (size_t i = 0; i < t_kept.size(); ++i) {
        if (t_kept[i].size() != bytes) continue;
        std::vector<uint8_t> buffer = std::move(t_kept[i]);
        t_kept.erase(t_kept.begin() + long(i));
        memset(buffer.data(), 0, buffer.size());
        return buffer;
    }
    return std::vector<uint8_t>(bytes, 0);
}

void returnBuffer(std::vector<uint8_t>&& buffer) {
    if (buffer.empty() || t_kept.size() >= kKept) return;
    t_kept.push_back(std::move(buffer));
}
