// Formatted reading of a piece of text (a value already cut from a line), with the rules
// of the file layer's scanner: decimal numbers only (no hexadecimal, infinities or NaN),
// white space in the pattern skips any white space, other characters must match.
#pragma once

// Supports " ", literals, "%f", "%d", "%<width>s", "%n" and "%*f". Returns the number of
// conversions assigned; -1 when a literal fails to match or the text ends before the
// first assignment.
int text_scan(const char *text, const char *format, ...);

// 1 for a number a track file may hold: finite and at most 1e6 in size. A larger one
// ("1e39" reads as infinity) only ever turns heights and forces into NaN.
int text_value_usable(float value);
// 1 when each of the count values is finite; a number too large for a float reads as
// infinity, which has no place in a track.
int text_values_finite(const float *values, int count);
