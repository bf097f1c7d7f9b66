// One libFuzzer target: FUZZ_ENTRY names the entry function it runs
// (fuzz/fuzz_entries.h); fuzz/CMakeLists.txt builds one target per entry.
#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FUZZ_ENTRY(data, size);
    return 0;
}
