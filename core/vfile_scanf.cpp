// Formatted input over a vfile, with an engine of our own so that every text format
// reads the same from plain files, archive members, gzip and scrambled streams.
//
// The engine keeps no state between calls: its one character of look-ahead is the
// handle's pushed-back byte. Looking at the next character reads it into that byte;
// taking it clears the byte. So the character that ended the last conversion is still
// waiting after the call, and the next read of any kind delivers it first.
//
// It follows the standard scanf except where the text formats rely on something else:
// integers accumulate in wrapping 32-bit arithmetic, "%x" takes no "0x" prefix, floats
// are decimal only and accumulate in extended precision, there are no "e", "g" or "a"
// conversions, and the result is -1 whenever a literal fails to match, however many
// conversions were assigned before it. A conversion that needs input after the input
// has ended gives the count when something was assigned, else -1.
//
// Widths count every character a conversion takes, signs and prefixes included. "%s"
// and "%[" without a width take up to 1,000,000 characters, so every pattern the code
// uses gives them one.
#include "core/vfile.h"

#include <limits.h>
#include <math.h>
#include <stdint.h>

enum { default_width = 1000000 };

// Integer destination sizes: "h", none, "l", and "ll" / "L" / "q".
enum { size_short = -1, size_int = 0, size_long = 1, size_long_long = 2 };

struct scan_input {
    vfile *handle;
    int taken;  // characters taken by this call, for "%n"
};

static int look(scan_input *input)
{
    return vfile_peekc(input->handle);
}

static void take(scan_input *input)
{
    if (vfile_getc(input->handle) >= 0)
        input->taken++;
}

static int is_white(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static int is_digit(int c)
{
    return c >= '0' && c <= '9';
}

static void skip_white(scan_input *input)
{
    while (is_white(look(input)))
        take(input);
}

static int digit_value(int c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// -1 when the input had ended, 0 when no number was found, 1 when one was read.
static int scan_integer(scan_input *input, va_list *arguments, int base, int width, int size, int suppress)
{
    int remaining = width ? width : default_width;
    int c = look(input);
    if (c < 0)
        return -1;
    int negative = 0;
    if (c == '-' || c == '+') {
        negative = c == '-';
        take(input);
        remaining--;
    }
    int digits = 0;
    if (base == 0) {
        c = look(input);
        if (c >= '1' && c <= '9') {
            base = 10;
        } else if (c == '0' && remaining > 0) {
            take(input);
            remaining--;
            digits = 1;
            base = 8;
            c = look(input);
            if ((c == 'x' || c == 'X') && remaining > 0) {
                take(input);
                remaining--;
                base = 16;
                digits = 0;
            }
        } else {
            return 0;
        }
    }
    uint32_t value = 0;
    while (remaining > 0 && (c = look(input)) >= 0 && digit_value(c) < base) {
        value = value * (uint32_t)base + (uint32_t)digit_value(c);
        take(input);
        remaining--;
        digits++;
    }
    if (!digits)
        return 0;
    if (negative)
        value = 0u - value;
    if (suppress)
        return 1;
    int32_t result = (int32_t)value;
    // The value is 32 bits whatever the modifier; it is stored as the destination's type.
    if (size == size_short)
        *va_arg(*arguments, short *) = (short)(uint16_t)value;
    else if (size == size_long)
        *va_arg(*arguments, long *) = result;
    else if (size == size_long_long)
        *va_arg(*arguments, long long *) = result;
    else
        *va_arg(*arguments, int *) = result;
    return 1;
}

// Powers 10^4096, 10^2048, ..., 10^1 for the exponent's bits 12 down to 0.
static const long double decimal_powers[13] = {1e4096L, 1e2048L, 1e1024L, 1e512L, 1e256L, 1e128L, 1e64L,
                                               1e32L,   1e16L,   1e8L,    1e4L,   1e2L,   1e1L};

static int scan_float(scan_input *input, va_list *arguments, int width, int size, int suppress)
{
    int remaining = width ? width : default_width;
    int c = look(input);
    if (c < 0)
        return -1;
    int negative = 0;
    if (c == '-' || c == '+') {
        negative = c == '-';
        take(input);
        remaining--;
    }
    long double mantissa = 0;
    long exponent = 0;
    int digits = 0, dot = 0;
    while (remaining > 0 && (c = look(input)) >= 0) {
        if (is_digit(c)) {
            mantissa = mantissa * 10 + (c - '0');
            if (dot)
                exponent--;
            digits++;
        } else if (c == '.' && !dot) {
            dot = 1;
        } else {
            break;
        }
        take(input);
        remaining--;
    }
    if (remaining > 0 && ((c = look(input)) == 'e' || c == 'E')) {
        take(input);
        remaining--;
        int exponent_negative = 0;
        c = look(input);
        if (remaining > 0 && (c == '-' || c == '+')) {
            exponent_negative = c == '-';
            take(input);
            remaining--;
        }
        long written = 0;
        while (remaining > 0 && is_digit(c = look(input))) {
            if (written < 100000000)  // far beyond any finite value; keeps the sum in range
                written = written * 10 + (c - '0');
            take(input);
            remaining--;
        }
        exponent += exponent_negative ? -written : written;
    }
    if (!digits)
        return 0;
    unsigned long magnitude = exponent < 0 ? (unsigned long)-exponent : (unsigned long)exponent;
    long double scale = 1;
    while (magnitude > 4095) {
        scale *= decimal_powers[0];
        magnitude -= 4096;
        // Past the widest type's range nothing changes the result (infinity, or 0 as
        // its reciprocal), so a huge exponent from a file costs no more than this.
        if (isinf(scale))
            magnitude = 0;
    }
    for (int bit = 12; bit >= 0; bit--)
        if (magnitude & (1ul << bit))
            scale *= decimal_powers[12 - bit];
    if (exponent < 0)
        scale = 1 / scale;
    // Zero stays zero however large the exponent (0 x infinity would be no number).
    long double value = mantissa == 0 ? 0 : mantissa * scale;
    if (negative)
        value = -value;
    if (suppress)
        return 1;
    if (size == size_long_long)
        *va_arg(*arguments, long double *) = value;
    else if (size == size_long)
        *va_arg(*arguments, double *) = (double)value;
    else
        *va_arg(*arguments, float *) = (float)value;
    return 1;
}

// The members of a "[...]" set; set_end points at its closing "]".
static void build_set(const char *set, const char *set_end, unsigned char member[256])
{
    for (int i = 0; i < 256; i++)
        member[i] = 0;
    for (const char *at = set; at < set_end;) {
        unsigned char first = (unsigned char)at[0];
        if (at[1] == '-' && at + 2 < set_end) {
            unsigned char last = (unsigned char)at[2];
            for (int c = first; c <= last; c++)
                member[c] = 1;
            at += 3;
        } else {
            member[first] = 1;
            at++;
        }
    }
}

int vfile_vscanf(vfile *handle, const char *format, va_list arguments_in)
{
    scan_input input = {handle, 0};
    va_list arguments;
    va_copy(arguments, arguments_in);
    int count = 0;
    int result = -2;  // -2: still running
    const char *f = format;
    while (result == -2 && *f) {
        unsigned char fc = (unsigned char)*f;
        if (is_white(fc)) {
            skip_white(&input);
            f++;
            continue;
        }
        if (fc != '%') {
            if (look(&input) != fc) {
                result = -1;
                break;
            }
            take(&input);
            f++;
            continue;
        }
        f++;
        int width = 0, suppress = 0, size = size_int;
        for (;; f++) {
            if (is_digit(*f))
                width = width < INT_MAX / 10 - 10 ? width * 10 + (*f - '0') : INT_MAX / 10;
            else if (*f == '*')
                suppress = 1;
            else if (*f == 'h')
                size = size_short;
            else if (*f == 'l')
                size = size == size_long ? size_long_long : size_long;
            else if (*f == 'L' || *f == 'q')
                size = size_long_long;
            else
                break;
        }
        char conversion = *f;
        if (conversion)
            f++;
        // The input ended where a conversion needed a character.
        int ended = count > 0 ? count : -1;
        switch (conversion) {
        case '%':
            if (look(&input) != '%') {
                result = -1;
                break;
            }
            take(&input);
            break;
        case 'd':
        case 'i':
        case 'o':
        case 'x':
        case 'X': {
            skip_white(&input);
            if (look(&input) < 0) {
                result = ended;
                break;
            }
            int base = conversion == 'd' ? 10 : conversion == 'i' ? 0 : conversion == 'o' ? 8 : 16;
            int scanned = scan_integer(&input, &arguments, base, width, size, suppress);
            if (scanned < 0)
                result = ended;
            else if (scanned == 0)
                result = count;
            else if (!suppress)
                count++;
            break;
        }
        case 'f': {
            skip_white(&input);
            if (look(&input) < 0) {
                result = ended;
                break;
            }
            int scanned = scan_float(&input, &arguments, width, size, suppress);
            if (scanned < 0)
                result = ended;
            else if (scanned == 0)
                result = count;
            else if (!suppress)
                count++;
            break;
        }
        case 's': {
            skip_white(&input);
            if (look(&input) < 0) {
                result = ended;
                break;
            }
            char *out = suppress ? NULL : va_arg(arguments, char *);
            int limit = width ? width : default_width, length = 0, c;
            while (length < limit && (c = look(&input)) >= 0 && !is_white(c)) {
                take(&input);
                if (out)
                    out[length] = (char)c;
                length++;
            }
            if (out) {
                out[length] = 0;
                count++;
            }
            break;
        }
        case 'c': {
            char *out = suppress ? NULL : va_arg(arguments, char *);
            int limit = width ? width : 1;
            for (int i = 0; i < limit; i++) {
                int c = look(&input);
                if (c < 0) {
                    result = ended;
                    break;
                }
                take(&input);
                if (out)
                    out[i] = (char)c;
            }
            if (result == -2 && out)
                count++;
            break;
        }
        case '[': {
            int negate = 0;
            if (*f == '^') {
                negate = 1;
                f++;
            }
            const char *set = f;
            if (*f == ']')
                f++;
            while (*f && *f != ']')
                f++;
            if (!*f) {
                result = count;
                break;
            }
            unsigned char member[256];
            build_set(set, f, member);
            f++;
            if (look(&input) < 0) {
                result = ended;
                break;
            }
            char *out = suppress ? NULL : va_arg(arguments, char *);
            int limit = width ? width : default_width, length = 0, c;
            while (length < limit && (c = look(&input)) >= 0 && member[c] != negate) {
                take(&input);
                if (out)
                    out[length] = (char)c;
                length++;
            }
            if (length == 0) {
                result = count;
                break;
            }
            if (out) {
                out[length] = 0;
                count++;
            }
            break;
        }
        case 'n':
            if (suppress)
                break;
            if (size == size_short)
                *va_arg(arguments, short *) = (short)input.taken;
            else
                *va_arg(arguments, int *) = input.taken;
            break;
        default:
            result = count;
            break;
        }
    }
    va_end(arguments);
    return result == -2 ? count : result;
}

int vfile_scanf(vfile *handle, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int result = vfile_vscanf(handle, format, arguments);
    va_end(arguments);
    return result;
}

int vfile_read_int(vfile *handle)
{
    int value;
    return vfile_scanf(handle, "%d", &value) == 1 ? value : INT32_MIN;
}

void vfile_skip_comments(vfile *handle)
{
    for (;;) {
        uint32_t before = vfile_tell(handle);
        int peeked_before = handle->pushed_back;
        vfile_scanf(handle, " #%*[^\n]");
        if (vfile_tell(handle) == before && handle->pushed_back == peeked_before)
            break;
    }
}
