// A scanner over text for the short value patterns of the world's keyword files.
#include "world/text_scan.h"

#include <math.h>

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

// Reads short values out of a string by a pattern, much as sscanf does but with a narrower idea of
// a number. text_scan walks the pattern and the text side by side; number_length first measures
// how much of the text is a plain decimal, and just that span goes to strtof or strtol, so their
// hexadecimal, infinity and NaN spellings are not reached. The two float checks at the end stand
// apart and judge values already read.
static int is_white(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static int is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// Length of the decimal number at text (sign, digits, one point, exponent), 0 if none.
static int number_length(const char *text, int integer)
{
    int k = 0, digits = 0;
    if (text[k] == '-' || text[k] == '+')
        k++;
    while (is_digit(text[k]))
        k++, digits++;
    if (!integer && text[k] == '.') {
        k++;
        while (is_digit(text[k]))
            k++, digits++;
    }
    if (!digits)
        return 0;
    // The exponent needs no digits: "1e" has length 2 and strtof then reads it as 1. With integer
    // set, "1.5e3" has length 1 and the rest is left for the pattern.
    if (!integer && (text[k] == 'e' || text[k] == 'E')) {
        int e = k + 1;
        if (text[e] == '-' || text[e] == '+')
            e++;
        while (is_digit(text[e]))
            e++;
        k = e;
    }
    return k;
}

int text_scan(const char *text, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const char *p = text;
    int count = 0;
    for (const char *f = format; *f; f++) {
        if (is_white((unsigned char)*f)) {
            while (is_white((unsigned char)*p))
                p++;
            continue;
        }
        if (*f != '%') {
            if (*p != *f) {
                va_end(arguments);
                return -1;
            }
            p++;
            continue;
        }
        f++;
        int suppress = 0, width = 0;
        if (*f == '*')
            suppress = 1, f++;
        while (is_digit((unsigned char)*f))
            width = width * 10 + (*f++ - '0');
        // %n stores the offset reached so far, without skipping white space or adding to the
        // count.
        if (*f == 'n') {
            if (!suppress)
                *va_arg(arguments, int *) = (int)(p - text);
            continue;
        }
        if (*f != 'f' && *f != 'd' && *f != 's')
            break;
        while (is_white((unsigned char)*p))
            p++;
        if (!*p) {
            va_end(arguments);
            return count > 0 ? count : -1;
        }
        if (*f == 's') {
            // The caller's buffer needs width + 1 bytes, so 1024 when the pattern gives no width.
            if (width <= 0)
                width = 1023;
            int k = 0;
            char *out = suppress ? NULL : va_arg(arguments, char *);
            while (p[k] && !is_white((unsigned char)p[k]) && k < width) {
                if (out)
                    out[k] = p[k];
                k++;
            }
            if (out)
                out[k] = 0;
            p += k;
        } else {
            // Text that is not a number ends the scan with the count so far, which may be 0,
            // whereas a failed literal gives -1 even after assignments.
            int length = number_length(p, *f == 'd');
            if (!length)
                break;
            char span[128];
            int copied = length < (int)sizeof span - 1 ? length : (int)sizeof span - 1;
            memcpy(span, p, (size_t)copied);
            span[copied] = 0;
            p += length;
            if (!suppress) {
                if (*f == 'f')
                    *va_arg(arguments, float *) = strtof(span, NULL);
                else
                    *va_arg(arguments, int *) = (int)strtol(span, NULL, 10);
            }
        }
        if (!suppress)
            count++;
    }
    va_end(arguments);
    return count;
}

int text_value_usable(float value)
{
    // A NaN fails the comparison, so it gives 0 just as infinity does.
    return fabsf(value) <= 1.0e6f;
}

int text_values_finite(const float *values, int count)
{
    for (int i = 0; i < count; i++)
        if (!isfinite(values[i]))
            return 0;
    return 1;
}
