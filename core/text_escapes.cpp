// The escape grammar shared by text drawing and the log filter (see the header).
#include "core/text_escapes.h"

#include <string.h>

// Measures one escape sequence at a time; the stripper walks a text with that measure, copying
// plain bytes and whole colour codes. A length of 0 means the text ended mid-sequence, so a caller
// must test for it before advancing.
void text_escape_parse(const char *text, text_escape *out)
{
    memset(out, 0, sizeof *out);
    const unsigned char *p = (const unsigned char *)text + 1;
    if (*p == '\0')
        return;
    if (*p != '[') {
        out->length = *p >= '@' && *p != 0x7F ? 2 : 1;
        return;
    }
    p++;
    int digits_only = 1, value = 0, have_value = 0;
    for (;; p++) {
        unsigned char c = *p;
        if (c == '\0')
            return;  // cut off: length stays 0
        if (c >= '@' && c != 0x7F)
            break;
        if (c >= '0' && c <= '9') {
            // Digits are ignored once value reaches 100000000, so it peaks at 999999999 and cannot
            // overflow an int.
            if (value < 100000000)
                value = value * 10 + (c - '0');
            have_value = 1;
        } else if (c == ';') {
            if (out->parameter_count < text_escape_max_parameters)
                out->parameters[out->parameter_count++] = value;
            value = 0;
            // An empty number after ";" counts as 0: "1;" gives 1 and 0, while no parameters at
            // all gives none.
            have_value = 1;
        } else {
            digits_only = 0;
        }
    }
    if (have_value && out->parameter_count < text_escape_max_parameters)
        out->parameters[out->parameter_count++] = value;
    out->length = (int)((const char *)p - text) + 1;
    out->is_colour = *p == 'm' && digits_only;
}

size_t text_strip_escapes(const char *text, char *out, size_t out_size)
{
    size_t written = 0;
    if (out_size == 0)
        return 0;
    while (*text) {
        if (*text != 27) {
            if (written + 1 < out_size)
                out[written++] = *text;
            text++;
            continue;
        }
        // Control strings (OSC, DCS, APC, PM, SOS) run to BEL or ESC "\": all of it goes.
        if (text[1] && strchr("]P_^X", text[1])) {
            const char *end = text + 2;
            while (*end && *end != 7 && !(end[0] == 27 && end[1] == '\\'))
                end++;
            // Steps past BEL (one byte) or ESC "\" (two), but stays on the NUL when unterminated,
            // so the outer loop ends.
            text = *end == 7 ? end + 1 : *end ? end + 2 : end;
            continue;
        }
        text_escape escape;
        text_escape_parse(text, &escape);
        if (escape.length == 0)
            break;
        // A colour code is copied whole or not at all, leaving room for the NUL: with 3 bytes
        // written and out_size 8, a 5-byte code is dropped.
        if (escape.is_colour && written + escape.length < out_size) {
            memcpy(out + written, text, escape.length);
            written += escape.length;
        }
        text += escape.length;
    }
    out[written] = '\0';
    return written;
}
