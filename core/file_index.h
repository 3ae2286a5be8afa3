// The file index: every loose file below the search roots and every member of a .saf
// archive, sorted by lookup name (case folded) and then by precedence, lowest first.
#pragma once

#include "core/growable_array.h"

struct file_index_entry {
    char *owned_text;          // the block this entry frees at shut-down, or null
    const char *container;     // the file holding the data (a loose file or the archive)
    const char *lookup_name;   // the game-data name without "@"
    long data_offset;          // where the data starts in the container
    long size;                 // bytes
    int precedence;            // root position for loose files, archive number for members
};

// Builds the index once; later calls return at once. 1, or 0 when the name list
// cannot be had.
int build_file_index(void);
// The built index (null before build_file_index).
const growable_array *file_index_get(void);
// Position of the first entry whose lookup name equals name up to case, or -1.
int file_index_find(const growable_array *index, const char *name);
// The entry at a position of the built index, or null.
const file_index_entry *file_index_entry_at(int position);
// "<lookup name> -> <container>" cut to size - 1 characters: 1, or 0 outside the index.
int file_index_describe(int position, char *buffer, int size);
// Compares two lookup names as the index sorts them.
int file_index_compare_names(const char *a, const char *b);
// Frees the index and its names (part of file_system_shutdown).
void file_index_free(void);
