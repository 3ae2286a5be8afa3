/*
 * Checks the logger through the file it writes. The logger keeps its state for the whole process,
 * so a typical test fixes the environment variables, calls tova_log_reset so that the choice of
 * file is made afresh, logs some lines, closes the file with tova_log(NULL) and reads it back
 * through log_lines. The closing reset keeps that state from reaching the next test.
 */
#include "platform/tova_log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(LogPrefix, FormatsHoursMinutesSecondsHundredths)
{
    // Fractions are cut, not rounded: 59999 ms stays at 59.99 instead of becoming 0:01:00.00, and
    // the 9 ms left over in 90061009 show as .00.
    struct {
        unsigned long long ms;
        const char *prefix;
    } cases[] = {
        {0, "[0:00:00.00] "},
        {3723450, "[1:02:03.45] "},
        {59999, "[0:00:59.99] "},
        {90061009, "[25:01:01.00] "},  // hours do not wrap at 24
    };
    for (const auto &c : cases) {
        char text[64];
        tova_format_log_prefix(c.ms, text, sizeof text);
        EXPECT_STREQ(c.prefix, text) << c.ms;
    }
}

// Lines of the log without their time stamps.
static std::vector<std::string> log_lines(const std::string &path)
{
    std::vector<std::string> lines;
    std::string text = read_bytes(path), line;
    for (char c : text) {
        line += c;
        if (c == '\n') {
            // The first "] " ends the time stamp, so a later one inside the message survives. A
            // line without a stamp is kept whole, and the newline stays part of the entry.
            size_t close = line.find("] ");
            EXPECT_EQ('[', line[0]) << line;
            lines.push_back(close == std::string::npos ? line : line.substr(close + 2));
            line.clear();
        }
    }
    EXPECT_TRUE(line.empty()) << "unterminated line";
    return lines;
}

TEST(Log, SettingCallOpensTheDefaultFileAndLogsOnlyTheOpeningLines)
{
    temp_folder folder;
    scoped_env unset("TOVA_LOGFILE", NULL);
    scoped_env flags("TOVA_LOGFILE_FLAGS", NULL);
    tova_log_reset();
    // A "%" in the folder name must not act as a directive.
    std::string path = folder.file("100%s-lastlog.txt");
    // This call only names the file: its own text must not show up there, just the two opening
    // lines.
    tova_log("TOVA_LOGFILE=%s", path.c_str());
    tova_log("hello %d\n", 7);
    // A line that starts with byte 0x13 is expected to stay out of the file.
    tova_log("\x13hidden\n");
    tova_log(NULL);
    tova_log("after close\n");
    std::vector<std::string> expected = {"Logfile \"" + path + "\" opened\n", "TOVA 0.31\n", "hello 7\n"};
    EXPECT_EQ(expected, log_lines(path));
    tova_log_reset();
}

TEST(Log, EnvironmentChoosesFileAndMode)
{
    struct {
        const char *prefix;
        const char *flags;
        bool keeps_old_text;
    } cases[] = {
        {"", NULL, false},
        {">", NULL, false},
        {">>", NULL, true},
        {">>", "wb", false},
    };
    for (const auto &c : cases) {
        temp_folder folder;
        std::string path = folder.file("x.txt");
        write_bytes(path, "[0:00:00.00] old\n");
        std::string value = c.prefix + path;
        scoped_env file("TOVA_LOGFILE", value.c_str());
        scoped_env flags("TOVA_LOGFILE_FLAGS", c.flags);
        tova_log_reset();
        tova_log("TOVA_LOGFILE=/nowhere/else.txt");  // the variable wins over the setting
        tova_log("line\n");
        tova_log(NULL);
        std::vector<std::string> lines = log_lines(path);
        ASSERT_FALSE(lines.empty()) << value;
        // A fresh file begins with the opening line, so "old" comes first only when the file was
        // appended to.
        EXPECT_EQ(c.keeps_old_text, lines[0] == "old\n") << value;
        EXPECT_EQ("line\n", lines.back());
        tova_log_reset();
    }
}

TEST(Log, WithoutAFileNothingIsWrittenForTheRun)
{
    temp_folder folder;
    scoped_env unset("TOVA_LOGFILE", NULL);
    tova_log_reset();
    tova_log("first line decides: no file\n");
    // The line before has already settled that there is no file, so this setting comes too late
    // until the next reset.
    tova_log("TOVA_LOGFILE=%s", folder.file("late.txt").c_str());
    EXPECT_FALSE(file_exists(folder.file("late.txt")));
    tova_log_reset();
}

TEST(Log, ErrorKeepsTheLastErrorText)
{
    tova_log_reset();
    EXPECT_STREQ("Unknown", tova_last_error());
    tova_error("Can't open window");
    EXPECT_STREQ("Can't open window", tova_last_error());
    tova_log_reset();
}

// The driver's extension list makes lines of several thousand characters; one must
// keep its newline and leave the next line on a line of its own.
TEST(Log, LongLineIsWrittenWhole)
{
    temp_folder folder;
    std::string path = folder.file("long.txt");
    scoped_env file("TOVA_LOGFILE", path.c_str());
    scoped_env flags("TOVA_LOGFILE_FLAGS", NULL);
    tova_log_reset();
    std::string words(9000, 'x');
    tova_log("EXT: %s\n", words.c_str());
    tova_log("next\n");
    tova_log(NULL);
    std::vector<std::string> lines = log_lines(path);
    // Two opening lines and the two logged here. The assert guards the indexing below.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("EXT: " + words + "\n", lines[2]);
    EXPECT_EQ("next\n", lines[3]);
    tova_log_reset();
}
