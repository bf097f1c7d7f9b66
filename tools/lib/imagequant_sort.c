/* The sort libimagequant's own sorts go through (its build renames qsort to
 * this): a stable merge sort, so that entries that compare equal (colours
 * of the same popularity, channels of the same variance) keep their order
 * whatever C library the quantiser is linked with. Libraries differ there:
 * one sorts by merging, another by a heap, and the palette would come out
 * in another order from the same pixels. */
#include <stdlib.h>
#include <string.h>

void picstub_imagequant_sort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *));

static void insertion_sort(unsigned char *items, size_t count, size_t size,
                           int (*compare)(const void *, const void *), unsigned char *held) {
    for (size_t i = 1; i < count; ++i) {
        size_t j = i;
        memcpy(held, items + i * size, size);
        while (j > 0 && compare(items + (j - 1) * size, held) > 0) {
            memcpy(items + j * size, items + (j - 1) * size, size);
            --j;
        }
        memcpy(items + j * size, held, size);
    }
}

void picstub_imagequant_sort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *)) {
    enum { RUN = 16 };
    unsigned char *items = base;
    if (count < 2 || size == 0) return;
    unsigned char *spare = malloc(count * size);
    unsigned char *held = malloc(size);
    if (!spare || !held) {
        /* Without memory for merging, sorting in place the slow way keeps
         * the same order. */
        if (held) insertion_sort(items, count, size, compare, held);
        free(spare);
        free(held);
        return;
    }
    for (size_t start = 0; start < count; start += RUN) {
        insertion_sort(items + start * size, count - start < RUN ? count - start : RUN, size, compare, held);
    }
    unsigned char *from = items, *to = spare;
    for (size_t width = RUN; width < count; width *= 2) {
        for (size_t left = 0; left < count; left += 2 * width) {
            const size_t middle = left + width < count ? left + width : count;
            const size_t end = left + 2 * width < count ? left + 2 * width : count;
            size_t a = left, b = middle, out = left;
            /* The left run's entry goes first unless the right one is
             * strictly smaller: that keeps equal entries in order. */
            while (a < middle && b < end) {
                if (compare(from + b * size, from + a * size) < 0) {
                    memcpy(to + out++ * size, from + b++ * size, size);
                } else {
                    memcpy(to + out++ * size, from + a++ * size, size);
                }
            }
            memcpy(to + out * size, from + a * size, (middle - a) * size);
            out += middle - a;
            memcpy(to + out * size, from + b * size, (end - b) * size);
        }
        unsigned char *swap = from;
        from = to;
        to = swap;
    }
    if (from != items) memcpy(items, from, count * size);
    free(spare);
    free(held);
}
