/*
 * Elements lie back to back in one block as raw byte copies, so a pointer from growable_array_at
 * can go stale once an append has to grow the block.
 */
#include "core/growable_array.h"
#include "core/alloc.h"

#include <string.h>

enum { first_capacity = 16 };

int growable_array_init(growable_array *array, int element_size)
{
    array->data = tracked_malloc((size_t)first_capacity * (size_t)element_size);
    array->capacity = array->data ? first_capacity : 0;
    array->count = 0;
    array->element_size = element_size;
    return array->data != NULL;
}

int growable_array_append(growable_array *array, const void *element)
{
    if (array->count == array->capacity) {
        // Capacity is 0 after a failed init or a free, and growth then starts again at 16;
        // otherwise 16 becomes 32, then 64.
        int capacity = array->capacity ? array->capacity * 2 : first_capacity;
        void *grown = tracked_realloc(array->data, (size_t)capacity * (size_t)array->element_size);
        // The fields change only after this test, so a failed growth keeps the old block and
        // count.
        if (!grown)
            return 0;
        array->data = grown;
        array->capacity = capacity;
    }
    memcpy((char *)array->data + (size_t)array->count * (size_t)array->element_size, element,
           (size_t)array->element_size);
    array->count++;
    return 1;
}

void *growable_array_at(const growable_array *array, int index)
{
    if (index < 0 || index >= array->count)
        return NULL;
    return (char *)array->data + (size_t)index * (size_t)array->element_size;
}

void growable_array_free(growable_array *array)
{
    tracked_free(array->data);
    // element_size is kept, so a freed array can be appended to again.
    array->data = NULL;
    array->capacity = 0;
    array->count = 0;
}
