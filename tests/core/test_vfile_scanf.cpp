// The formatted-input engine, case by case: return value, what was stored and the
// character left next. Where the C library's sscanf has the same contract it is run on
// the same text as a second opinion.
#include "core/vfile.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

union scan_slot {
    int i;
    short h;
    long l;
    float f;
    double d;
    long double ld;
    char s[64];
};

// What a slot holds, rendered by its kind: i int, h short, l long, f float, d double,
// L long double, s text (also for %c into zeroed memory).
std::string render(const scan_slot *slots, const char *kinds)
{
    std::string out;
    char text[96];
    for (int k = 0; kinds[k]; k++) {
        const scan_slot &slot = slots[k];
        switch (kinds[k]) {
        case 'i': snprintf(text, sizeof text, "%d", slot.i); break;
        case 'h': snprintf(text, sizeof text, "%d", slot.h); break;
        case 'l': snprintf(text, sizeof text, "%ld", slot.l); break;
        case 'f': snprintf(text, sizeof text, "%.9g", slot.f); break;
        case 'd': snprintf(text, sizeof text, "%.17g", slot.d); break;
        case 'L': snprintf(text, sizeof text, "%.21Lg", slot.ld); break;
        default: snprintf(text, sizeof text, "%s", slot.s); break;
        }
        out += (k ? "," : "") + std::string(text);
    }
    return out;
}

struct scan_case {
    const char *input;
    const char *format;
    const char *kinds;  // one letter per destination
    int result;
    const char *stored;
    int next;           // the next character after the call, -1 for the end
    bool like_libc;     // sscanf agrees on result and stored values
};

const scan_case scan_cases[] = {
    {"12 -7", "%d %d", "ii", 2, "12,-7", -1, true},
    {"12 x", "%d %d", "ii", 1, "12,0", 'x', true},
    {"", "%d", "i", -1, "0", -1, true},
    {"   ", "%s", "s", -1, "", -1, true},
    {"(", "[%d", "i", -1, "0", '(', false},
    {"5 (", "%d [", "i", -1, "5", '(', false},
    {"5", "%d,", "i", -1, "5", -1, false},
    {"1", "%d%d", "ii", 1, "1,0", -1, true},
    {"0x1A", "%i", "i", 1, "26", -1, true},
    {"017", "%i", "i", 1, "15", -1, true},
    {"0", "%i", "i", 1, "0", -1, true},
    {"0x1f", "%x", "i", 1, "0", 'x', false},
    {"ff G", "%x", "i", 1, "255", ' ', true},
    {"17 8", "%o", "i", 1, "15", ' ', true},
    {"123456", "%5d", "i", 1, "12345", '6', true},
    {"4294967297", "%d", "i", 1, "1", -1, false},
    {"-2147483649", "%d", "i", 1, "2147483647", -1, false},
    {"70000", "%hd", "h", 1, "4464", -1, false},
    {"-12", "%ld", "l", 1, "-12", -1, true},
    {"-", "%d", "i", 0, "0", -1, true},
    {"+x", "%d", "i", 0, "0", 'x', true},
    {"7 8", "%*d %d", "i", 1, "8", -1, true},
    {"1.5e3", "%f", "f", 1, "1500", -1, true},
    {".25", "%f", "f", 1, "0.25", -1, true},
    {"2e", "%f", "f", 1, "2", -1, false},
    {"-x", "%f", "f", 0, "0", 'x', true},
    {"1.5.5", "%f", "f", 1, "1.5", '.', true},
    {"1e-3", "%lf", "d", 1, "0.001", -1, true},
    {"-2.5E+2", "%lf", "d", 1, "-250", -1, true},
    {"0.1", "%Lf", "L", 1, "0.100000000000000000001", -1, true},
    {"0e5000", "%lf", "d", 1, "0", -1, true},
    {"1e400", "%f", "f", 1, "inf", -1, true},
    {"1e999999999", "%Lf", "L", 1, "inf", -1, true},
    {"-7e-999999999", "%lf", "d", 1, "-0", -1, true},
    {"12e-4940", "%Lf", "L", 1, "0", -1, false},
    {"# comment\nv", " %1[#]%*[^\n]", "s", 1, "#", '\n', true},
    {"v 1 2 3", " %1[#]%*[^\n]", "s", 0, "", 'v', true},
    {"abcdefghijklmnopqrst", "%15s", "s", 1, "abcdefghijklmno", 'p', true},
    {"ab", "%3c", "s", -1, "ab", -1, false},
    {" x", "%c", "s", 1, " ", 'x', true},
    {"abc def", "%63s%n", "si", 1, "abc,3", ' ', true},
    {"%5", "%%%d", "i", 1, "5", -1, true},
    {"5", "%%%d", "i", -1, "0", '5', false},
    {"ab,3", "%63[^,],%d", "si", 2, "ab,3", -1, true},
    {"abcd", "%63[a-c]", "s", 1, "abc", 'd', true},
    {"]x]y", "%63[]x]", "s", 1, "]x]", 'y', true},
    {"a-b", "%63[a-]", "s", 1, "a-", 'b', true},
    {"abc", "%63[abc", "s", 0, "", 'a', true},
    {"xyz", "%63[a-c]", "s", 0, "", 'x', true},
    {"5 q", "%d %y", "i", 1, "5", 'q', false},
};

TEST(VfileScanf, CasesTable)
{
    temp_folder folder;
    for (const scan_case &c : scan_cases) {
        SCOPED_TRACE(std::string("input \"") + c.input + "\" format \"" + c.format + "\"");
        std::string path = folder.file("input.txt");
        write_bytes(path, c.input);
        vfile *handle = vfile_open(path.c_str(), "rb");
        ASSERT_NE(nullptr, handle);
        scan_slot slots[3];
        memset(slots, 0, sizeof slots);
        int result = vfile_scanf(handle, c.format, &slots[0], &slots[1], &slots[2]);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.stored, render(slots, c.kinds));
        EXPECT_EQ(c.next, vfile_getc(handle));
        vfile_close(handle);

        if (c.like_libc) {
            scan_slot theirs[3];
            memset(theirs, 0, sizeof theirs);
            EXPECT_EQ(c.result, sscanf(c.input, c.format, &theirs[0], &theirs[1], &theirs[2])) << "sscanf";
            EXPECT_EQ(c.stored, render(theirs, c.kinds)) << "sscanf";
        }
    }
}

// The engine's one character of look-ahead is the handle's pushed-back byte, so calls
// and plain reads interleave without losing a character.
TEST(VfileScanf, LookAheadCarriesAcrossCalls)
{
    temp_folder folder;
    std::string path = folder.file("lines.txt");
    write_bytes(path, "42\nname rest of line\n# note\n  # more\n7");
    vfile *handle = vfile_open(path.c_str(), "rb");
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(42, vfile_read_int(handle));
    EXPECT_EQ('\n', vfile_getc(handle));
    char word[16], line[64];
    EXPECT_EQ(1, vfile_scanf(handle, "%15s", word));
    EXPECT_STREQ("name", word);
    ASSERT_NE(nullptr, vfile_gets(handle, line, sizeof line));
    EXPECT_STREQ(" rest of line\n", line);
    vfile_skip_comments(handle);
    EXPECT_EQ(7, vfile_read_int(handle));
    EXPECT_EQ(INT32_MIN, vfile_read_int(handle));
    vfile_close(handle);
}

}  // namespace
