#include "core/console.h"
#include "core/text_escapes.h"

#include <gtest/gtest.h>
#include <string>

TEST(TextEscapes, LogKeepsColourCodesAndDropsEveryOtherSequence)
{
    struct {
        const char *in, *out;
    } cases[] = {
        {"plain text", "plain text"},
        {"\033[1;31mred\033[0m", "\033[1;31mred\033[0m"},
        {"\033[mreset", "\033[mreset"},
        {"a\033[2Jb", "ab"},                       // clear screen
        {"a\033[10;20Hb", "ab"},                   // cursor move
        {"a\033[?25lb", "ab"},                     // private CSI
        {"a\033[1$mb", "ab"},                      // "m" with an intermediate byte is not a colour code
        {"a\033cb", "ab"},                         // reset terminal
        {"a\033]0;evil title\007b", "ab"},         // window title, BEL-terminated
        {"a\033]0;evil\033\\b", "ab"},             // window title, ST-terminated
        {"a\033Pq#0;2;0;0;0\033\\b", "ab"},        // device control string
        {"a\033]0;never ends", "a"},
        {"cut off \033[31", "cut off "},
        {"lone \033", "lone "},
        {"a\033(Bb", "a(Bb"},                      // lone ESC before a byte below "@" goes alone
    };
    for (const auto &c : cases) {
        char out[128];
        size_t n = text_strip_escapes(c.in, out, sizeof out);
        EXPECT_EQ(std::string(c.out), std::string(out)) << c.in;
        EXPECT_EQ(strlen(c.out), n);
    }
}

TEST(TextEscapes, ParsesParametersAndFinalByte)
{
    text_escape e;
    text_escape_parse("\033[1;31mX", &e);
    EXPECT_EQ(7, e.length);
    EXPECT_TRUE(e.is_colour);
    ASSERT_EQ(2, e.parameter_count);
    EXPECT_EQ(1, e.parameters[0]);
    EXPECT_EQ(31, e.parameters[1]);
    text_escape_parse("\033[m", &e);
    EXPECT_EQ(3, e.length);
    EXPECT_EQ(0, e.parameter_count);
    text_escape_parse("\033[31", &e);
    EXPECT_EQ(0, e.length);
    text_escape_parse("\033Zrest", &e);
    EXPECT_EQ(2, e.length);
    EXPECT_FALSE(e.is_colour);
    // More than the kept number of parameters: the rest are dropped, the length is whole.
    std::string many = "\033[";
    for (int i = 0; i < 100; i++)
        many += "1;";
    many += "m";
    text_escape_parse(many.c_str(), &e);
    EXPECT_EQ((int)many.size(), e.length);
    EXPECT_EQ(text_escape_max_parameters, e.parameter_count);
}

TEST(TextEscapes, ConsoleStoresTheFilteredText)
{
    console_clear();
    console_print("Rider\033]0;owned\007 says \033[32mhi\033[2J");
    const char *line = console_ring.lines[(console_ring.write_index + console_ring_lines - 1) % console_ring_lines];
    EXPECT_STREQ("Rider says \033[32mhi", line);
}
