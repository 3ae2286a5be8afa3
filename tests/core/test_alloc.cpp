/*
 * Checks the tracked allocator, the growable array, the string pool and the fatal path of xmalloc.
 * The allocator tests switch checking on or off through an environment variable, make a few
 * allocations, then compare the text written to stderr with text built from the same pointers.
 * Allocation numbers are expected to restart at 0 after a reset, so a checked_allocation must
 * exist before the first block is taken.
 */
#include "core/alloc.h"
#include "core/growable_array.h"
#include "core/string_pool.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

// Each test decides checking afresh under its own VK_CHECK_ALLOC.
struct checked_allocation {
    scoped_env env;
    // env is constructed before this body runs, so the reset comes after the variable has its new
    // value.
    explicit checked_allocation(const char *value) : env("VK_CHECK_ALLOC", value) { alloc_reset_checking(); }
    ~checked_allocation() { alloc_reset_checking(); }
};

static std::string report_of_leaks()
{
    // GoogleTest allows one stderr capture at a time, so this helper can't be called while a test
    // has its own capture open.
    testing::internal::CaptureStderr();
    alloc_report_leaks();
    return testing::internal::GetCapturedStderr();
}

TEST(Allocation, CheckingIsOffUnlessThePositiveNumber)
{
    const char *off_values[] = {NULL, "0", "-3", "abc"};
    for (const char *value : off_values) {
        checked_allocation checking(value);
        // The block is still live when the report is taken, so an empty report means checking is
        // off, not that nothing leaked.
        void *block = tracked_malloc(10);
        EXPECT_EQ("", report_of_leaks()) << (value ? value : "unset");
        tracked_free(block);
    }
}

TEST(Allocation, LeakReportListsLiveBlocksInAllocationOrder)
{
    checked_allocation checking("1");
    void *a = tracked_malloc(10);
    void *b = tracked_calloc(3, 4);
    void *c = tracked_malloc(5);
    tracked_free(b);
    char expected[128];
    // The number after the colon counts allocations from 0. b took number 1, and freeing it leaves
    // a gap instead of renumbering c.
    snprintf(expected, sizeof expected, "%p:0\n%p:2\n", a, c);
    EXPECT_EQ(expected, report_of_leaks());
    tracked_free(a);
    tracked_free(c);
    EXPECT_EQ("", report_of_leaks());
}

TEST(Allocation, DoubleFreeIsReportedAndFreesNothing)
{
    checked_allocation checking("1");
    // A second live block keeps the records from being empty when the repeated free looks for its
    // pointer.
    void *keep = tracked_malloc(8);
    void *block = tracked_malloc(8);
    tracked_free(block);
    testing::internal::CaptureStderr();
    tracked_free(block);
    char expected[64];
    snprintf(expected, sizeof expected, "Allocation not found for %p!\n", block);
    EXPECT_EQ(expected, testing::internal::GetCapturedStderr());
    tracked_free(keep);
}

TEST(Allocation, CallocRecordsTheWholeBlockAndFreeZeroesIt)
{
    checked_allocation checking("1");
    // A calloc'd block of 64 x 16 bytes must be zeroed whole on free, not just 16 bytes;
    // valgrind or ASan would flag a short record, and the realloc below checks the size kept.
    unsigned char *block = (unsigned char *)tracked_calloc(64, 16);
    ASSERT_NE(nullptr, block);
    for (int i = 0; i < 1024; i++)
        EXPECT_EQ(0, block[i]);
    memset(block, 0xAB, 1024);
    unsigned char *moved = (unsigned char *)tracked_realloc(block, 2048);
    ASSERT_NE(nullptr, moved);
    for (int i = 0; i < 1024; i++)
        ASSERT_EQ(0xAB, moved[i]);
    tracked_free(moved);
    // The product is 2^80, which wraps to 0 in a 64-bit size_t, so a null result needs an overflow
    // check on the count and size.
    EXPECT_EQ(nullptr, tracked_calloc((size_t)1 << 40, (size_t)1 << 40));
}

TEST(Allocation, FailedReallocKeepsTheOldBlockRecorded)
{
    checked_allocation checking("1");
    void *block = tracked_malloc(16);
    EXPECT_EQ(nullptr, tracked_realloc(block, (size_t)-1 / 2));
    char expected[64];
    snprintf(expected, sizeof expected, "%p:0\n", block);
    EXPECT_EQ(expected, report_of_leaks());
    testing::internal::CaptureStderr();
    tracked_free(block);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(GrowableArray, StartsAtSixteenAndDoubles)
{
    growable_array array;
    ASSERT_EQ(1, growable_array_init(&array, sizeof(int)));
    EXPECT_EQ(16, array.capacity);
    for (int i = 0; i < 33; i++)
        ASSERT_EQ(1, growable_array_append(&array, &i));
    EXPECT_EQ(64, array.capacity);
    EXPECT_EQ(33, array.count);
    EXPECT_EQ(32, *(int *)growable_array_at(&array, 32));
    // Index 33 lies within the capacity of 64 but equals the count, so the bound tested is the
    // count.
    EXPECT_EQ(nullptr, growable_array_at(&array, 33));
    EXPECT_EQ(nullptr, growable_array_at(&array, -1));
    growable_array_free(&array);
}

TEST(StringPool, EqualTextsShareOnePointer)
{
    // Two separate arrays have different addresses, so equal results can come only from matching
    // the text.
    char a[] = "Roborider", b[] = "Roborider";
    const char *first = intern_string(a);
    EXPECT_EQ(first, intern_string(b));
    EXPECT_NE(first, intern_string("roborider"));
    EXPECT_STREQ("Roborider", first);
    string_pool_free();
}

// Running out of memory in xmalloc closes the game's devices first, then says so in a
// message box titled "Error" and ends the program with status 1.
static void report_devices_closed(void)
{
    fprintf(stderr, "devices closed\n");
}

TEST(Allocation, XmallocFailureClosesDevicesThenEndsWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    scoped_env options("TOVA_OPTIONS", "[message-box:no]");
    // The hook is installed inside the child process, leaving the parent's unchanged. The pattern
    // also fixes the order: the hook's line must precede the error text.
    EXPECT_EXIT(
        {
            alloc_set_fatal_cleanup(report_devices_closed);
            xmalloc((size_t)-1 / 2);
        },
        testing::ExitedWithCode(1), "devices closed\n(.|\n)*Error: Out of virtual memory");
}
