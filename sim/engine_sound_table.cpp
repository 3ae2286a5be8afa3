// Sound tables and their sample cache.
//
// A "SOUNDTABLE" file is white-space separated fields: the row and column counts, one
// rpm value per row, one load value per column, then one cell per row and column, row by
// row. A cell is a remap list of integers ended by -1, its segment count and the name of
// its sample file. Sample files are headerless signed 16-bit little-endian samples; each
// is read once, kept as floats in -1..1 and shared by every cell that names it.
//
// A table is checked whole before anyone sees it: counts of at least 1 and at most 4096
// cells (refused before anything is allocated), finite row and column values, segment
// counts from 1 to 2^24 and game-data names only, so the synthesiser never divides by
// a zero segment count nor reads a file a track maker did not ship. Whatever fails
// frees the cells made so far; samples already cached stay cached. Remap entries are
// stored reduced modulo the segment count, so they always index a segment.
#include "sim/engine_sound_table.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/growable_array.h"
#include "core/string_pool.h"
#include "core/vfile.h"
#include "world/track.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

static const int most_cells = 4096;
static const float most_segments = 16777216.0f;

static sound_table *loaded_tables;
static growable_array sample_cache;

static void free_table(sound_table *table)
{
    for (int i = 0; i < table->rows * table->columns; i++)
        tracked_free(table->cells[i].remap);
    tracked_free(table);
}

void free_engine_sound_tables(void)
{
    while (loaded_tables) {
        sound_table *next = loaded_tables->next;
        free_table(loaded_tables);
        loaded_tables = next;
    }
}

void free_engine_sample_cache(void)
{
    for (int i = 0; i < sample_cache.count; i++)
        tracked_free(((engine_sample *)sample_cache.data)[i].samples);
    growable_array_free(&sample_cache);
    sample_cache = growable_array();
}

// Reads the whole file as 16-bit pairs; an odd last byte is ignored.
static float *read_samples(vfile *file, int32_t *count_out)
{
    int32_t count = 0, capacity = 0;
    float *samples = NULL;
    unsigned char block[4096];
    int carry = -1;  // a low byte waiting for its high byte
    size_t got;
    while ((got = vfile_read(file, block, sizeof block)) > 0) {
        for (size_t i = 0; i < got; i++) {
            if (carry < 0) {
                carry = block[i];
                continue;
            }
            if (count == capacity) {
                if (capacity > INT32_MAX - 1024) {
                    tracked_free(samples);
                    return NULL;
                }
                float *grown = (float *)tracked_realloc(samples, (size_t)(capacity + 1024) * sizeof(float));
                if (!grown) {
                    tracked_free(samples);
                    return NULL;
                }
                samples = grown;
                capacity += 1024;
            }
            int16_t value = (int16_t)(uint16_t)(carry | block[i] << 8);
            samples[count++] = value / 32768.0f;
            carry = -1;
        }
    }
    if (count == 0) {
        tracked_free(samples);
        return NULL;
    }
    float *trimmed = (float *)tracked_realloc(samples, (size_t)count * sizeof(float));
    *count_out = count;
    return trimmed ? trimmed : samples;
}

const engine_sample *engine_sample_named(const char *name)
{
    const char *key = intern_string(name);
    for (int i = 0; i < sample_cache.count; i++) {
        engine_sample *entry = (engine_sample *)sample_cache.data + i;
        if (entry->name == key)
            return entry;
    }
    vfile *file = vfile_open(name, "rb");
    if (!file)
        return NULL;
    engine_sample entry = {key, NULL, 0};
    entry.samples = read_samples(file, &entry.count);
    vfile_close(file);
    if (!entry.samples)
        return NULL;
    if (!sample_cache.data && !growable_array_init(&sample_cache, sizeof(engine_sample))) {
        tracked_free(entry.samples);
        return NULL;
    }
    if (!growable_array_append(&sample_cache, &entry)) {
        tracked_free(entry.samples);
        return NULL;
    }
    return (engine_sample *)sample_cache.data + sample_cache.count - 1;
}

// The remap list up to its -1; 0 after the cell's message when an entry is no integer.
static int read_remap(vfile *file, sound_table_cell *cell, int row, int column)
{
    int capacity = 0;
    for (;;) {
        int entry;
        if (vfile_scanf(file, " %d", &entry) != 1) {
            console_printf("(%d, %d) Bad remap entry\n", row, column);
            return 0;
        }
        if (entry == -1)
            return 1;
        if (cell->remap_count == capacity) {
            int wanted = capacity ? capacity * 2 : 16;
            int32_t *grown = (int32_t *)tracked_realloc(cell->remap, (size_t)wanted * sizeof(int32_t));
            if (!grown)
                continue;  // a list that cannot grow drops the entry
            cell->remap = grown;
            capacity = wanted;
        }
        cell->remap[cell->remap_count++] = entry;
    }
}

// The segment count, the sample file and the remap list's final form; 0 after the cell's
// message.
static int read_cell(vfile *file, sound_table_cell *cell, const char *table_name, int row, int column)
{
    if (!read_remap(file, cell, row, column))
        return 0;
    float segments = 0;
    char sample_name[1024] = "";
    int got = vfile_scanf(file, " %f %1023s", &segments, sample_name);
    const char *accepted = got == 2 ? track_data_name(sample_name, table_name) : NULL;
    const engine_sample *sample = NULL;
    if (accepted && isfinite(segments) && segments >= 1.0f && segments <= most_segments)
        sample = engine_sample_named(accepted);
    if (!sample) {
        console_printf("(%d, %d) Error reading '%.512s'\n", row, column, sample_name);
        return 0;
    }
    cell->samples = sample->samples;
    cell->sample_count = sample->count;
    cell->segment_count = (int32_t)segments;
    if (cell->remap_count == 0) {
        tracked_free(cell->remap);
        cell->remap = NULL;
        return 1;
    }
    int32_t *trimmed = (int32_t *)tracked_realloc(cell->remap, (size_t)cell->remap_count * sizeof(int32_t));
    if (trimmed)
        cell->remap = trimmed;
    for (int i = 0; i < cell->remap_count; i++)
        cell->remap[i] = (int32_t)((uint32_t)cell->remap[i] % (uint32_t)cell->segment_count);
    return 1;
}

// The row values (rpm) or the column values (load), each stored in every cell of its
// row or column; 0 when one is missing or not finite.
static int read_axis(vfile *file, sound_table *table, int columns_axis)
{
    int count = columns_axis ? table->columns : table->rows;
    int across = columns_axis ? table->rows : table->columns;
    for (int i = 0; i < count; i++) {
        float value;
        if (vfile_scanf(file, " %f", &value) != 1 || !isfinite(value))
            return 0;
        for (int j = 0; j < across; j++) {
            sound_table_cell *cell = &table->cells[columns_axis ? j * table->columns + i : i * table->columns + j];
            *(columns_axis ? &cell->load : &cell->rpm) = value;
        }
    }
    return 1;
}

static sound_table *read_table(vfile *file, const char *name)
{
    int rows = 0, columns = 0;
    if (vfile_scanf(file, "SOUNDTABLE %d %d", &rows, &columns) != 2 || rows < 1 || columns < 1 ||
        (long long)rows * columns > most_cells)
        return NULL;
    size_t cells_size = (size_t)rows * columns * sizeof(sound_table_cell);
    size_t name_size = strlen(name) + 1;
    sound_table *table = (sound_table *)xmalloc(sizeof(sound_table) + cells_size + name_size);
    memset(table, 0, sizeof(sound_table) + cells_size);
    table->cells = (sound_table_cell *)(table + 1);
    table->name = (char *)table->cells + cells_size;
    memcpy(table->name, name, name_size);
    table->rows = rows;
    table->columns = columns;
    if (!read_axis(file, table, 0) || !read_axis(file, table, 1)) {
        free_table(table);
        return NULL;
    }
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++)
            if (!read_cell(file, &table->cells[r * columns + c], name, r, c)) {
                free_table(table);
                return NULL;
            }
    return table;
}

sound_table *load_sound_table(const char *name)
{
    vfile *file = vfile_open(name, "rb");
    sound_table *table = file ? read_table(file, name) : NULL;
    if (file)
        vfile_close(file);
    if (!table)
        console_printf("Error reading '%.512s'\n", name);
    return table;
}

sound_table *engine_sound_table_named(const char *name, const char *from_file)
{
    for (sound_table *table = loaded_tables; table; table = table->next)
        if (strcmp(table->name, name) == 0)
            return table;
    const char *accepted = track_data_name(name, from_file);
    if (!accepted) {
        if (!name[0] || strcmp(name, "null") == 0)
            console_printf("Error reading '%.512s'\n", name);
        return NULL;  // any other name was refused with its own message
    }
    sound_table *table = load_sound_table(accepted);
    if (!table)
        return NULL;
    table->next = loaded_tables;
    loaded_tables = table;
    return table;
}
