/*
 * Checks the heap sort, the console's message ring, the RIPEMD-160 digest and two random number
 * generators. Results are compared with the standard library, published digests or values worked
 * out by hand. The console and the generators keep global state, so their tests clear or seed it
 * before use.
 */
#include "core/console.h"
#include "core/heap_sort.h"
#include "core/random.h"
#include "core/rmd160.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string.h>
#include <string>
#include <vector>

// Only key takes part in comparisons; tag records the starting position, which makes equal
// elements distinguishable.
struct keyed {
    int key;
    int tag;
};

static int compare_keys(const void *a, const void *b)
{
    // The subtraction can't overflow here because the keys in these tests run from 0 to 49.
    return ((const keyed *)a)->key - ((const keyed *)b)->key;
}

TEST(HeapSort, SortsLikeStdSortOnRandomTables)
{
    std::mt19937 generator(1);
    for (int count : {0, 1, 2, 3, 7, 16, 100, 1001}) {
        std::vector<keyed> table(count);
        // Taking keys modulo 50 guarantees duplicates in the tables of 100 and 1001. Only keys are
        // compared afterwards, since a heap sort need not keep equal elements in order.
        for (int i = 0; i < count; i++)
            table[i] = {(int)(generator() % 50), i};
        std::vector<int> expected;
        for (const keyed &k : table)
            expected.push_back(k.key);
        std::sort(expected.begin(), expected.end());
        heap_sort(table.data(), count, sizeof(keyed), compare_keys);
        std::vector<int> got;
        for (const keyed &k : table)
            got.push_back(k.key);
        EXPECT_EQ(expected, got) << count;
    }
}

TEST(HeapSort, OrderOfEqualElementsFollowsTheHeap)
{
    // Three equal keys and one larger: the exact order is what the sift rule gives.
    keyed table[] = {{1, 0}, {1, 1}, {2, 2}, {1, 3}};
    // In a max-heap where a parent yields only to a strictly larger child, building gives tags 2,
    // 1, 0, 3. Moving the root to the end then gives 3, 1, 0, 2, next 0, 1, 3, 2, and finally 1,
    // 0, 3, 2.
    heap_sort(table, 4, sizeof(keyed), compare_keys);
    int tags[4];
    for (int i = 0; i < 4; i++)
        tags[i] = table[i].tag;
    EXPECT_EQ(2, table[3].tag);
    EXPECT_EQ(1, tags[0]);
    EXPECT_EQ(0, tags[1]);
    EXPECT_EQ(3, tags[2]);
}

TEST(Console, RingKeepsTheFirst127CharactersAndWraps)
{
    console_clear();
    console_front_end.message_lines = 5;
    console_front_end.game_time = 10.0;
    std::string long_text(200, 'x');
    console_print(long_text.c_str());
    EXPECT_EQ(std::string(127, 'x'), console_ring.lines[0]);
    console_print("");
    EXPECT_STREQ("", console_ring.lines[1]);
    console_print("ends in newline\n");
    EXPECT_STREQ("ends in newline\n", console_ring.lines[2]);
    EXPECT_EQ(3, console_ring.visible_lines);
    // Printing at time 10 puts the expiry two seconds later.
    EXPECT_DOUBLE_EQ(12.0, console_ring.expiry_time);

    // Three lines are already stored, so these 997 bring the total to 1000 and return the write
    // index to slot 0.
    for (int i = 3; i < 1000; i++)
        console_print("filler");
    EXPECT_EQ(0, console_ring.write_index);
    console_print("the 1001st");
    EXPECT_STREQ("the 1001st", console_ring.lines[0]);
    EXPECT_EQ(5, console_ring.visible_lines);
}

TEST(Console, LinesRetireAfterTwoSecondsThenOneEveryFive)
{
    console_clear();
    console_front_end.message_lines = 5;
    console_front_end.game_time = 0.0;
    for (int i = 0; i < 3; i++)
        console_print("line");
    console_expire(1.9);
    EXPECT_EQ(3, console_ring.visible_lines);
    console_expire(2.0);
    EXPECT_EQ(2, console_ring.visible_lines);
    console_expire(6.9);
    EXPECT_EQ(2, console_ring.visible_lines);
    // After the first line goes at 2.0, the others fall due at 7.0 and 12.0. This single call must
    // retire both, so expiry has to catch up on missed deadlines.
    console_expire(12.0);
    EXPECT_EQ(0, console_ring.visible_lines);
}

// Hashes text in chunks of piece bytes, the last one possibly shorter. piece must not be 0, or the
// loop would never advance; an empty text goes straight from init to final.
static std::string digest_of_pieces(const std::string &text, size_t piece)
{
    rmd160_context context;
    rmd160_init(&context);
    for (size_t at = 0; at < text.size(); at += piece)
        rmd160_update(&context, text.data() + at, std::min(piece, text.size() - at));
    rmd160_final(&context);
    char hex[41];
    rmd160_to_hex(context.digest, hex);
    return hex;
}

TEST(Rmd160, PublishedVectorsWholeAndInPieces)
{
    struct {
        std::string text;
        const char *digest;
    } cases[] = {
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
    };
    for (const auto &c : cases) {
        // Empty text would give a step of 0, so 1 stands in for it.
        size_t whole = c.text.size() ? c.text.size() : 1;
        // RIPEMD-160 works on 64-byte blocks: pieces of 63 straddle block boundaries, while 200
        // covers three blocks and leaves 8 bytes over.
        for (size_t piece : {whole, (size_t)1, (size_t)63, (size_t)200})
            EXPECT_EQ(c.digest, digest_of_pieces(c.text, piece)) << c.text.substr(0, 20) << " in " << piece;
    }
}

TEST(Rmd160, MatchesHexInEitherCase)
{
    rmd160_context context;
    rmd160_init(&context);
    rmd160_update(&context, "abc", 3);
    rmd160_final(&context);
    EXPECT_EQ(1, rmd160_matches_hex("8eb208f7e05d987a9b044a8e98c6b087f15a0bfc", context.digest));
    EXPECT_EQ(1, rmd160_matches_hex("8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", context.digest));
    // A wrong last digit must fail, and so must the correct digest cut to 39 digits in the next
    // check.
    EXPECT_EQ(0, rmd160_matches_hex("8eb208f7e05d987a9b044a8e98c6b087f15a0bfd", context.digest));
    EXPECT_EQ(0, rmd160_matches_hex("8eb208f7e05d987a9b044a8e98c6b087f15a0bf", context.digest));
}

TEST(Random, MatchesTheReferenceMersenneTwister)
{
    random_seed(5489);
    EXPECT_EQ(3499211612u, random_next());
    for (uint32_t seed : {0u, 1u, 5489u, 19800u, 0xFFFFFFFFu}) {
        random_seed(seed);
        std::mt19937 reference(seed);
        // The generator's state holds 624 words, so 2000 draws run through several refills of it.
        for (int i = 0; i < 2000; i++)
            ASSERT_EQ(reference(), random_next()) << "seed " << seed << " draw " << i;
    }
}

TEST(Random, Rand15StaysInRangeRepeatsPerSeedAndLeavesTheRaceSequenceAlone)
{
    random_seed(5489);
    rand15_seed(42);
    // low and high start at the opposite ends of the range so that the draws pull them apart.
    int first[64], low = 32767, high = 0;
    for (int &value : first) {
        value = rand15_next();
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_EQ(3499211612u, random_next());  // untouched by the draws above
    for (int i = 0; i < 100000; i++) {
        int value = rand15_next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // About 100,000 draws over 32,768 values put some 49 in each band of 16, so both ends should
    // be hit.
    EXPECT_LT(low, 16);  // the whole range is reached
    EXPECT_GT(high, 32767 - 16);
    // Reseeding must bring back the 64 stored values despite the 100,000 draws made since.
    rand15_seed(42);
    for (int value : first)
        ASSERT_EQ(value, rand15_next());
}
