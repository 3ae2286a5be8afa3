// In-place heap sort. Not stable: the order of equal elements is part of what players see.
#pragma once

#include <stddef.h>

// compare(a, b) > 0 puts a after b.
void heap_sort(void *base, int count, size_t element_size, int (*compare)(const void *, const void *));
