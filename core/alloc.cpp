// Tracked allocation. Checking is decided on the first call of any tracked routine from
// VK_CHECK_ALLOC (on when atoi of it is above zero) and kept for the run. While on, every
// live block is recorded in three parallel tables in allocation order; freeing searches
// newest first and closes the gap, so the leak report lists the oldest survivor first.
// A full table switches checking off for good rather than stopping the game.
// Everything here runs on the game thread only.
#include "core/alloc.h"
#include "platform/tova_message_box.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { checking_undecided, checking_off, checking_on };
enum { max_recorded_blocks = 1048576 };

static int checking = checking_undecided;
static void **block_pointers;
static int *block_sequence;
static size_t *block_sizes;
static int live_blocks;
static int next_sequence;
static void (*fatal_cleanup)(void);

static int checking_enabled(void)
{
    if (checking == checking_undecided) {
        const char *value = getenv("VK_CHECK_ALLOC");
        checking = value && atoi(value) > 0 ? checking_on : checking_off;
        if (checking == checking_on) {
            block_pointers = (void **)malloc(sizeof(void *) * max_recorded_blocks);
            block_sequence = (int *)malloc(sizeof(int) * max_recorded_blocks);
            block_sizes = (size_t *)malloc(sizeof(size_t) * max_recorded_blocks);
            if (!block_pointers || !block_sequence || !block_sizes) {
                fprintf(stderr, "Too many allocations to check!\n");
                checking = checking_off;
            }
        }
    }
    return checking == checking_on;
}

static void record_block(void *pointer, size_t size)
{
    if (live_blocks == max_recorded_blocks) {
        fprintf(stderr, "Too many allocations to check!\n");
        checking = checking_off;
        return;
    }
    block_pointers[live_blocks] = pointer;
    block_sequence[live_blocks] = next_sequence++;
    block_sizes[live_blocks] = size;
    live_blocks++;
}

// The table index of a live block, newest first, or -1.
static int find_block(const void *pointer)
{
    for (int i = live_blocks - 1; i >= 0; i--)
        if (block_pointers[i] == pointer)
            return i;
    return -1;
}

static void remove_block(int index)
{
    int later = live_blocks - index - 1;
    memmove(block_pointers + index, block_pointers + index + 1, sizeof(void *) * (size_t)later);
    memmove(block_sequence + index, block_sequence + index + 1, sizeof(int) * (size_t)later);
    memmove(block_sizes + index, block_sizes + index + 1, sizeof(size_t) * (size_t)later);
    live_blocks--;
}

void *tracked_malloc(size_t size)
{
    void *block = malloc(size);
    if (block && checking_enabled())
        record_block(block, size);
    return block;
}

void *tracked_calloc(size_t count, size_t size)
{
    if (size && count > SIZE_MAX / size)
        return NULL;
    void *block = calloc(count, size);
    if (block && checking_enabled())
        record_block(block, count * size);
    return block;
}

void *tracked_realloc(void *pointer, size_t size)
{
    // Looked up before the move: the old address must not be touched after it.
    int checked = checking_enabled();
    int index = checked && pointer ? find_block(pointer) : -1;
    if (checked && pointer && index < 0)
        fprintf(stderr, "Allocation not found for %p!\n", pointer);
    void *block = realloc(pointer, size);
    if (!block || !checked)
        return block;
    if (index >= 0)
        remove_block(index);
    if (checking == checking_on)
        record_block(block, size);
    return block;
}

void tracked_free(void *pointer)
{
    if (!checking_enabled()) {
        free(pointer);
        return;
    }
    if (!pointer)
        return;
    int index = find_block(pointer);
    if (index < 0) {
        fprintf(stderr, "Allocation not found for %p!\n", pointer);
        return;
    }
    // Zeroed before it goes back, so a use after free reads zeros, not stale data.
    memset(pointer, 0, block_sizes[index]);
    remove_block(index);
    free(pointer);
}

void alloc_report_leaks(void)
{
    if (checking != checking_on)
        return;
    for (int i = 0; i < live_blocks; i++)
        fprintf(stderr, "%p:%d\n", block_pointers[i], block_sequence[i]);
}

void alloc_set_fatal_cleanup(void (*close_game_devices)(void))
{
    fatal_cleanup = close_game_devices;
}

void fatal_out_of_memory(void)
{
    if (fatal_cleanup)
        fatal_cleanup();
    tova_message_box("Error", "Out of virtual memory");
    exit(1);
}

void *xmalloc(size_t size)
{
    void *block = tracked_malloc(size);
    if (!block)
        fatal_out_of_memory();
    return block;
}

char *xstrdup(const char *text)
{
    size_t size = strlen(text) + 1;
    char *copy = (char *)xmalloc(size);
    memcpy(copy, text, size);
    return copy;
}

void alloc_reset_checking(void)
{
    free(block_pointers);
    free(block_sequence);
    free(block_sizes);
    block_pointers = NULL;
    block_sequence = NULL;
    block_sizes = NULL;
    live_blocks = 0;
    next_sequence = 0;
    checking = checking_undecided;
}
