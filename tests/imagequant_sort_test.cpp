// The sort libimagequant's own sorts go through in picexe and in the page
// (tools/lib/imagequant_sort.c): the order std::stable_sort gives, equal
// entries in the order they came, for any count (around the lengths of its
// first runs and its merges) and any size of entry.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

extern "C" void picstub_imagequant_sort(void* base, size_t count, size_t size,
                                        int (*compare)(const void*, const void*));

namespace {

// An entry of `Size` bytes: a key of few values (so that many compare
// equal) and where it came from.
template <size_t Size>
struct Entry {
    uint8_t key;
    uint8_t rest[Size - 1];
};

template <size_t Size>
int byKey(const void* a, const void* b) {
    const int x = static_cast<const Entry<Size>*>(a)->key, y = static_cast<const Entry<Size>*>(b)->key;
    return x < y ? -1 : x > y;
}

template <size_t Size>
void expectStableOrder(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Entry<Size>> entries(count);
    for (size_t i = 0; i < count; ++i) {
        entries[i].key = uint8_t(random() % 5);
        memset(entries[i].rest, 0, sizeof entries[i].rest);
        // Where the entry came from, in as many bytes as there are.
        for (size_t b = 0; b < Size - 1 && b < sizeof(size_t); ++b) entries[i].rest[b] = uint8_t(i >> (8 * b));
    }
    std::vector<Entry<Size>> wanted = entries;
    std::stable_sort(wanted.begin(), wanted.end(), [](const Entry<Size>& a, const Entry<Size>& b) { return a.key < b.key; });
    picstub_imagequant_sort(entries.data(), count, Size, byKey<Size>);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(memcmp(&entries[i], &wanted[i], Size), 0) << count << " entries of " << Size << " bytes, at " << i;
    }
}

TEST(ImagequantSort, GivesTheStableOrderForAnyCountAndEntrySize) {
    for (size_t count : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 64, 65, 100, 257, 1000, 4099}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            expectStableOrder<3>(count, seed);
            expectStableOrder<8>(count, seed);
            expectStableOrder<20>(count, seed);
        }
    }
}

TEST(ImagequantSort, SortsFloatsAsTheLibrarySortsItsPalette) {
    // Popularities with ties, largest first, as the library's palette sort
    // compares them.
    std::vector<float> values = {0.5f, 2.0f, 0.5f, 1.0f, 2.0f, -1.0f, 0.0f, 1.0f, 0.5f};
    struct Tagged {
        float value;
        int tag;
    };
    std::vector<Tagged> tagged;
    for (size_t i = 0; i < values.size(); ++i) tagged.push_back({values[i], int(i)});
    picstub_imagequant_sort(tagged.data(), tagged.size(), sizeof(Tagged), [](const void* a, const void* b) {
        const float x = static_cast<const Tagged*>(a)->value, y = static_cast<const Tagged*>(b)->value;
        return x > y ? -1 : x < y;
    });
    std::vector<int> tags;
    for (const Tagged& t : tagged) tags.push_back(t.tag);
    EXPECT_EQ(tags, (std::vector<int>{1, 4, 3, 7, 0, 2, 8, 6, 5}));
}

}  // namespace
