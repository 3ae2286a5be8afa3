/*
 * Exercises the small platform services: bracketed options, aliases, name comparison and
 * interning, a growing array, time, the mutex and logging from several threads. Options, aliases
 * and the log live in process-wide state, so their tests reset it before use and again afterwards.
 * Where a service reports a problem only in the log, captured_log sends the log to a temporary
 * file whose text the test then searches.
 */
#include "platform/tova_array.h"
#include "platform/tova_log.h"
#include "platform/tova_mutex.h"
#include "platform/tova_names.h"
#include "platform/tova_options.h"
#include "platform/tova_time.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <thread>

// Captures the log into a temporary file for one test.
struct captured_log {
    // Members are destroyed in reverse order after the destructor body has run: the log is reset
    // first, then the variable's scope ends, and the folder goes last.
    temp_folder folder;
    scoped_env file;
    // The variable has to be out of the way first, because it would win over the setting call
    // below.
    captured_log() : file("TOVA_LOGFILE", NULL)
    {
        tova_log_reset();
        tova_log("TOVA_LOGFILE=%s", folder.file("log.txt").c_str());
    }
    ~captured_log() { tova_log_reset(); }
    // Reads the file while the log is still open, so the tests depend on a line being in the file
    // once tova_log has returned.
    std::string text() const { return read_bytes(folder.file("log.txt")); }
};

TEST(Options, ReadsBracketedSettings)
{
    // An absent name, or text without brackets, gives the fallback silently; a value that cannot
    // be read gives the fallback and a complaint. Numbers are read up to the first character that
    // does not fit, and those out of range stop at the int limits. 4294989346 is 2^32 + 22050, so
    // plain wrapping would give 22050 and look like a sound rate.
    struct {
        const char *options;
        const char *name;
        bool is_bool;
        int fallback;
        int expected;
        bool complains;
    } cases[] = {
        {"[threaded:on][sound-rate:44100]", "threaded", true, 0, 1, false},
        {"[threaded:on][sound-rate:44100]", "sound-rate", false, 22050, 44100, false},
        {"[threaded:yes]", "threaded", true, 0, 1, false},
        {"[dsnd:no]", "dsnd", true, 1, 0, false},
        {"[dsnd:off]", "dsnd", true, 1, 0, false},
        {"[threaded:maybe]", "threaded", true, 0, 0, true},
        {"[sound-rate:48000x]", "sound-rate", false, 22050, 48000, false},
        {"[sound-rate:]", "sound-rate", false, 22050, 22050, true},
        {"[sound-rate:-5]", "sound-rate", false, 22050, -5, false},
        {"[sound-rate:4294989346]", "sound-rate", false, 22050, INT_MAX, false},
        {"[sound-rate:-99999999999]", "sound-rate", false, 22050, INT_MIN, false},
        {"", "sound-rate", false, 22050, 22050, false},
        {"sound-rate:100", "sound-rate", false, 22050, 22050, false},
    };
    for (const auto &c : cases) {
        captured_log log;
        scoped_env options("TOVA_OPTIONS", c.options);
        // The text is read once and kept, so the reset must come after the variable is set and
        // before the first query.
        tova_options_reset();
        int value = c.is_bool ? tova_option_bool(c.name, c.fallback) : tova_option_int(c.name, c.fallback);
        EXPECT_EQ(c.expected, value) << c.options << " " << c.name;
        bool complained = log.text().find(std::string("unrecognized setting for ") + c.name + "\n") != std::string::npos;
        EXPECT_EQ(c.complains, complained) << c.options;
    }
    tova_options_reset();
}

TEST(Options, TextIsReadOnceAndKept)
{
    scoped_env first("TOVA_OPTIONS", "[sound-channels:8]");
    tova_options_reset();
    EXPECT_EQ(8, tova_option_int("sound-channels", 16));
    // Changes the variable without a reset, so the kept text must still answer with 8.
    setenv("TOVA_OPTIONS", "[sound-channels:4]", 1);
    EXPECT_EQ(8, tova_option_int("sound-channels", 16));
    tova_options_reset();
}

TEST(Aliases, ResolveOneLevelAndRefuseASecondAlias)
{
    captured_log log;
    tova_aliases_reset();
    EXPECT_EQ(1, tova_add_alias("cursor-x", "cursor.axis[0]"));
    EXPECT_EQ(1, tova_add_alias("pointer", "cursor-x"));
    // The refused alias returns 0 and leaves the first one in force, as the next check shows.
    EXPECT_EQ(0, tova_add_alias("cursor-x", "other"));
    EXPECT_STREQ("cursor.axis[0]", tova_resolve_alias("cursor-x"));
    EXPECT_STREQ("cursor-x", tova_resolve_alias("pointer"));  // not followed further
    // A name without an alias comes back unchanged, and the lookup is case-sensitive.
    EXPECT_STREQ("Cursor-X", tova_resolve_alias("Cursor-X"));
    EXPECT_NE(std::string::npos, log.text().find("Second alias for 'cursor-x' ('other') ignored\n"));
    tova_aliases_reset();
}

TEST(Names, LooseCompareAndInterning)
{
    // Case is ignored, and space, tab and underscore count as equal, but a trailing blank still
    // makes a difference.
    struct {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"left_shift", "Left Shift", true},
        {"Num\tLock", "num_lock", true},
        {"A", "a", true},
        {"left shift", "left shift ", false},
        {"", "", true},
        {"abc", "abd", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.equal, tova_loose_compare(c.a, c.b) == 0) << c.a << " / " << c.b;
    EXPECT_LT(tova_loose_compare("abc", "abd"), 0);

    // Two separate arrays have different addresses, so equal results prove that interning goes by
    // content. Unlike the loose compare, it keeps "wheel" and "Wheel" apart.
    char first[] = "wheel", second[] = "wheel";
    const char *a = tova_intern(first);
    EXPECT_EQ(a, tova_intern(second));
    EXPECT_NE(a, tova_intern("Wheel"));
    EXPECT_STREQ("wheel", a);
    EXPECT_NE((const char *)first, a);
}

TEST(Array, GrowsByDoublingAndAppendsZerosForNull)
{
    tova_array array = {NULL, 0, 0, sizeof(int)};
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(1, tova_array_append(&array, &i));
    ASSERT_EQ(1, tova_array_append(&array, NULL));
    EXPECT_EQ(41u, array.count);
    // 41 elements do not fit in 32, so doubling has reached 64.
    EXPECT_EQ(64u, array.capacity);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(i, ((int *)array.data)[i]);
    EXPECT_EQ(0, ((int *)array.data)[40]);
    tova_array_free(&array);
}

TEST(Time, SleepLastsAtLeastItsDuration)
{
    unsigned s0, us0, s1, us1;
    tova_get_time(&s0, &us0);
    // The microseconds carry only whole milliseconds.
    EXPECT_EQ(0u, us0 % 1000);
    unsigned long long start = tova_time_ms();
    tova_sleep(0, 30000);
    // Cutting both readings to whole milliseconds cannot hide time here: a sleep of 30 ms moves
    // the cut value by at least 30.
    EXPECT_GE(tova_time_ms() - start, 30u);
    tova_get_time(&s1, &us1);
    EXPECT_GE((unsigned long long)s1 * 1000000 + us1, (unsigned long long)s0 * 1000000 + us0);
}

TEST(Mutex, IsReentrantAndExcludesOtherThreads)
{
    tova_mutex *mutex = tova_mutex_create();
    ASSERT_NE(nullptr, mutex);
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; i++) {
            tova_mutex_lock(mutex);
            // A mutex that is not reentrant would hang here. Each lock needs its own unlock before
            // the other thread can enter.
            tova_mutex_lock(mutex);
            counter++;
            tova_mutex_unlock(mutex);
            tova_mutex_unlock(mutex);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // The counter is a plain int, so increments that overlapped could be lost and leave it below
    // 20000.
    EXPECT_EQ(20000, counter);
    tova_mutex_destroy(mutex);
}

TEST(Log, LinesFromManyThreadsStayWhole)
{
    captured_log log;
    auto work = [] {
        for (int i = 0; i < 200; i++)
            tova_log("line from a thread %d\n", i);
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    std::string text = log.text();
    size_t lines = 0, start = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        std::string line = text.substr(start, at - start);
        start = at + 1;
        lines++;
        // A line broken up by another thread would leave a piece without its stamp. An empty line
        // reads as a zero byte and fails here too.
        EXPECT_EQ('[', line[0]) << line;
    }
    // Three threads with 200 lines each, plus the two opening lines.
    EXPECT_EQ(602u, lines);
}
