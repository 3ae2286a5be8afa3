// The pool is searched in insertion order with an exact comparison; it never shrinks
// while the game runs. A copy that cannot be pooled is still returned, unpooled.
#include "core/string_pool.h"
#include "core/alloc.h"
#include "core/growable_array.h"

#include <string.h>

static growable_array string_pool;
static int string_pool_created;

const char *intern_string(const char *text)
{
    if (!string_pool_created) {
        growable_array_init(&string_pool, (int)sizeof(char *));
        string_pool_created = 1;
    }
    char **texts = (char **)string_pool.data;
    for (int i = 0; i < string_pool.count; i++)
        if (strcmp(texts[i], text) == 0)
            return texts[i];
    size_t length = strlen(text);
    char *copy = (char *)xmalloc(length + 1);
    memcpy(copy, text, length + 1);
    growable_array_append(&string_pool, &copy);
    return copy;
}

void string_pool_free(void)
{
    if (!string_pool_created)
        return;
    char **texts = (char **)string_pool.data;
    for (int i = 0; i < string_pool.count; i++)
        tracked_free(texts[i]);
    growable_array_free(&string_pool);
    string_pool_created = 0;
}
