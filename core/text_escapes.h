// Escape sequences inside text. Text drawing understands the colour codes ESC [ ... m
// and skips every other sequence; text that reaches the log or a terminal keeps the
// colour codes and loses the rest, so a name or chat line from another player cannot
// move a cursor, retitle a window or rewrite the screen.
#pragma once

#include <stddef.h>

enum { text_escape_max_parameters = 64 };

// A sequence starting at text[0] == ESC (27).
struct text_escape {
    int length;          // bytes including the ESC; 0 when the text ends inside it
    int is_colour;       // ESC [ digits and ";" m
    int parameter_count; // numbers of a CSI sequence, at most text_escape_max_parameters kept
    int parameters[text_escape_max_parameters];
};

// Reads the sequence at text (which must start with ESC): ESC "[" parameters and a
// final byte (at least "@", not DEL), ESC and one byte of at least "@", or a lone ESC
// before a byte below "@" (one byte long).
void text_escape_parse(const char *text, text_escape *out);

// Copies text into out (at most out_size - 1 bytes and a NUL), keeping the colour codes
// and dropping every other escape sequence, including one cut off by the end; control
// strings (ESC "]", "P", "_", "^" or "X" up to BEL or ESC "\") go with their text.
// Returns the length written.
size_t text_strip_escapes(const char *text, char *out, size_t out_size);
