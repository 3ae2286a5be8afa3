// The search roots game-data names are resolved against: root 0 is the per-user folder,
// the next one the game-data folder. Built on first use and held for the run.
#pragma once

// The root at that position ("/"-terminated), or null when there is none.
const char *get_search_root(int index);
int search_root_count(void);

// The two parts joined into a new tracked block, backslashes turned into "/" and runs
// of "/" collapsed; null when either part is null or memory runs out.
char *join_path(const char *first, const char *second);

// Frees the roots; the next query builds them again (shut-down, and tests).
void search_roots_free(void);
