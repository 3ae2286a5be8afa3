// Interned texts live in a list kept in ascending byte order, so a search stops at the
// first larger text. Aliases live in a list, newest first; each node owns its texts.
// Both use the runtime's allocator: the platform library never uses the tracked one.
#include "platform/tova_names.h"
#include "platform/tova_log.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

// Keeps two unrelated singly linked lists at file scope, one of interned texts and one of
// input-name aliases, plus a stateless comparison. Interning walks its list to the sorted place
// and either returns the pooled text or links in a new copy; no code here frees that list, so
// those pointers stay valid for the run. A target returned by tova_resolve_alias lives only until
// tova_aliases_reset. Nothing takes a lock, so callers on several threads must take turns.
struct intern_node {
    intern_node *next;
    char *text;
};

struct alias_node {
    alias_node *next;
    char *alias_name;
    char *target_name;
};

static intern_node *interned;
static alias_node *aliases;

const char *tova_intern(const char *text)
{
    // The address of the link is carried along, not the node, so inserting at the head, in the
    // middle or at the end is the same store. With "b" and "d" pooled, "c" stops at "d" while link
    // is the next field of "b".
    intern_node **link = &interned;
    while (*link) {
        int order = strcmp((*link)->text, text);
        if (order == 0)
            return (*link)->text;
        if (order > 0)
            break;
        link = &(*link)->next;
    }
    intern_node *node = (intern_node *)malloc(sizeof *node);
    char *copy = strdup(text);
    if (!node || !copy) {
        free(node);
        free(copy);
        return NULL;
    }
    node->text = copy;
    node->next = *link;
    *link = node;
    return copy;
}

static alias_node *find_alias(const char *name)
{
    for (alias_node *node = aliases; node; node = node->next)
        if (strcmp(node->alias_name, name) == 0)
            return node;
    return NULL;
}

int tova_add_alias(const char *alias_name, const char *target_name)
{
    if (find_alias(alias_name)) {
        tova_log("Second alias for '%s' ('%s') ignored\n", alias_name, target_name);
        return 0;
    }
    alias_node *node = (alias_node *)malloc(sizeof *node);
    char *alias_copy = strdup(alias_name);
    char *target_copy = strdup(target_name);
    if (!node || !alias_copy || !target_copy) {
        free(node);
        free(alias_copy);
        free(target_copy);
        tova_log("Can't alias %s to %s -- out of memory\n", alias_name, target_name);
        return 0;
    }
    node->alias_name = alias_copy;
    node->target_name = target_copy;
    node->next = aliases;
    aliases = node;
    return 1;
}

const char *tova_resolve_alias(const char *name)
{
    alias_node *node = find_alias(name);
    return node ? node->target_name : name;
}

void tova_aliases_reset(void)
{
    while (aliases) {
        alias_node *next = aliases->next;
        free(aliases->alias_name);
        free(aliases->target_name);
        free(aliases);
        aliases = next;
    }
}

static int loose_char(unsigned char c)
{
    if (isspace(c) || c == '_')
        return ' ';
    return tolower(c);
}

int tova_loose_compare(const char *a, const char *b)
{
    for (;; a++, b++) {
        int ca = loose_char((unsigned char)*a);
        int cb = loose_char((unsigned char)*b);
        if (ca != cb)
            return ca - cb;
        // Reached with equal characters, so 0 means both texts ended together; a shorter text
        // gives a difference at its terminator.
        if (ca == 0)
            return 0;
    }
}
