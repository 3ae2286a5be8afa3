// The list type used throughout: elements of one size, capacity from 16, doubled when full.
#pragma once

struct growable_array {
    void *data;
    int capacity;
    int count;
    int element_size;
};

// Capacity 16 from tracked_malloc. 1, or 0 when the block cannot be had.
int growable_array_init(growable_array *array, int element_size);
// Copies one element behind the last, growing first when full. 1, or 0 with the array unchanged.
int growable_array_append(growable_array *array, const void *element);
// Element i for 0 <= i < count, else null.
void *growable_array_at(const growable_array *array, int index);
// Frees the data block; the array is left empty with no storage.
void growable_array_free(growable_array *array);
