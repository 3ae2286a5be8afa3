/*
 * Appends fixed-size elements to a heap block that doubles when full, from 16 up. The caller must
 * set element_size before the first append.
 */
#include "platform/tova_array.h"

#include <stdlib.h>
#include <string.h>

int tova_array_append(tova_array *array, const void *element)
{
    if (array->count == array->capacity) {
        size_t capacity = array->capacity ? array->capacity * 2 : 16;
        // Kept in a local first, so a failed realloc leaves the old block and its elements intact.
        void *grown = realloc(array->data, capacity * array->element_size);
        if (!grown)
            return 0;
        array->data = grown;
        array->capacity = capacity;
    }
    char *slot = (char *)array->data + array->count * array->element_size;
    if (element)
        memcpy(slot, element, array->element_size);
    else
        memset(slot, 0, array->element_size);
    array->count++;
    return 1;
}

void tova_array_free(tova_array *array)
{
    free(array->data);
    array->data = NULL;
    array->capacity = 0;
    array->count = 0;
}
