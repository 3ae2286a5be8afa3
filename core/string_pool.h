// Interned names: equal texts share one pointer, so names from demos, the network and
// texture lists compare by pointer. Pooled texts live until string_pool_free.
#pragma once

const char *intern_string(const char *text);
// Frees every pooled text and the pool (at shut-down).
void string_pool_free(void);
