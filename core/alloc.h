// Tracked allocation for every subsystem above the platform library, with an optional
// leak checker (VK_CHECK_ALLOC > 0), and xmalloc, for which running out is fatal.
#pragma once

#include <stddef.h>

void *tracked_malloc(size_t size);
// A zero-filled block of count x size bytes, or null (also when the product overflows).
void *tracked_calloc(size_t count, size_t size);
// The moved block, or null with the old block still valid and recorded.
void *tracked_realloc(void *pointer, size_t size);
void tracked_free(void *pointer);
// One "%p:%d" line per live block on standard error, oldest first; nothing when not checking.
void alloc_report_leaks(void);

// Never returns null: running out closes sound and the window and ends the program.
void *xmalloc(size_t size);
// A copy of a text from xmalloc.
char *xstrdup(const char *text);
// The fatal out-of-memory sequence, for every caller that cannot go on without memory.
[[noreturn]] void fatal_out_of_memory(void);
// The front end's way to have its sound device and window closed by the fatal sequence.
void alloc_set_fatal_cleanup(void (*close_game_devices)(void));

// For tests: forget the checking decision and every recorded block (blocks are not freed).
void alloc_reset_checking(void);
