// Small terrain fields built in memory for the world tests.
#pragma once

#include "world/terrain_field.h"

#include <functional>
#include <gtest/gtest.h>

// An allocated field of level L and cell size with heights from a function of the
// vertex; the caller destroys it with free_test_field.
static inline terrain_field *make_test_field(int level, float cell, const std::function<float(int, int)> &height)
{
    terrain_field *field = terrain_field_create();
    EXPECT_EQ(1, terrain_allocate(field, level, cell));
    int n = field->n;
    field->min_height = 1e30f;
    field->max_height = -1e30f;
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++) {
            float h = height ? height(x, z) : 0.0f;
            field->heights[z * n + x] = field->base_heights[z * n + x] = h;
            if (h < field->min_height)
                field->min_height = h;
            if (h > field->max_height)
                field->max_height = h;
        }
    return field;
}

static inline void free_test_field(terrain_field *field)
{
    terrain_free_buffers(field);
    terrain_field_destroy(field);
}

static inline int count_bits(const uint8_t *bits, int count)
{
    int total = 0;
    for (int k = 0; k < count; k++)
        total += terrain_bit_get(bits, k);
    return total;
}
