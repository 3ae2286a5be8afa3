// Names inside the platform library: interned texts, one-level aliases of input names,
// and the loose comparison used when an exact name is not found.
#pragma once

// The pooled copy of a text (equal texts give one pointer), or null when memory runs out.
const char *tova_intern(const char *text);

// 1 added; 0 when the alias name already has an alias or memory runs out (both logged).
int tova_add_alias(const char *alias_name, const char *target_name);
// The target of the name's alias, one level only, or the name itself.
const char *tova_resolve_alias(const char *name);
// Forgets every alias.
void tova_aliases_reset(void);

// 0 when equal with case ignored and white space, "_" and blanks alike; else a signed difference.
int tova_loose_compare(const char *a, const char *b);
