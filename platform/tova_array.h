// A small growable array of the platform library, grown by doubling with realloc.
#pragma once

#include <stddef.h>

struct tova_array {
    void *data;
    size_t capacity;
    size_t count;
    size_t element_size;
};

// Appends one element (or zero bytes for a null element). 1, or 0 when it cannot grow.
int tova_array_append(tova_array *array, const void *element);
void tova_array_free(tova_array *array);
