// The classic heap sort, exchanging elements byte by byte. Its exact order of equal
// elements (standings, billboards, file lists) is relied on, so keep the sift rule as is:
// a child replaces its parent only when compare(child, parent) >= 1.
#include "core/heap_sort.h"

static void exchange(char *a, char *b, size_t size)
{
    for (size_t i = 0; i < size; i++) {
        char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

static void sift_down(char *base, int i, int m, size_t size, int (*compare)(const void *, const void *))
{
    int c = 2 * i + 1;
    while (c < m) {
        if (c + 1 < m && compare(base + (size_t)(c + 1) * size, base + (size_t)c * size) > 0)
            c++;
        if (compare(base + (size_t)c * size, base + (size_t)i * size) < 1)
            return;
        exchange(base + (size_t)c * size, base + (size_t)i * size, size);
        i = c;
        c = 2 * i + 1;
    }
}

void heap_sort(void *base, int count, size_t element_size, int (*compare)(const void *, const void *))
{
    char *bytes = (char *)base;
    for (int i = count / 2 - 1; i >= 0; i--)
        sift_down(bytes, i, count, element_size, compare);
    for (int n = count - 1; n >= 1; n--) {
        exchange(bytes, bytes + (size_t)n * element_size, element_size);
        sift_down(bytes, 0, n, element_size, compare);
    }
}
