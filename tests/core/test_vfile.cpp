// The file layer over small fixtures: precedence of roots, archives and stored forms;
// archive members, gzip and scrambled streams; writing, renaming and refusals.
#include "core/alloc.h"
#include "core/file_index.h"
#include "core/scram.h"
#include "core/search_roots.h"
#include "core/vfile.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nettle/aes.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

std::string saf_of(const std::vector<std::pair<std::string, std::string>> &members)
{
    std::string header, body;
    for (const auto &member : members) {
        header += std::to_string(member.second.size()) + " " + member.first + "\n";
        body += member.second;
    }
    return header + "-\n" + body;
}

std::string scrambled_of(const std::string &plain, unsigned char salt_byte = 7)
{
    unsigned char salt[32];
    memset(salt, salt_byte, sizeof salt);
    unsigned char *out;
    size_t length;
    EXPECT_EQ(1, scram_encode(plain.data(), (uint32_t)plain.size(), salt, &out, &length));
    std::string bytes((const char *)out, length);
    tracked_free(out);
    return bytes;
}

std::string noise(size_t length, unsigned seed)
{
    std::string out(length, '\0');
    for (size_t i = 0; i < length; i++) {
        seed = seed * 1103515245u + 12345u;
        out[i] = (char)(seed >> 16);
    }
    return out;
}

// Equal bytes, or where the two first differ (without printing megabytes).
::testing::AssertionResult same_bytes(const std::string &expected, const std::string &got)
{
    if (expected == got)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < expected.size() && at < got.size() && expected[at] == got[at])
        at++;
    return ::testing::AssertionFailure() << "expected " << expected.size() << " bytes, got " << got.size()
                                         << ", first difference at " << at;
}

// Everything a handle still delivers, read in blocks of the given size.
std::string read_all(vfile *handle, size_t block = 4096)
{
    std::string out;
    std::vector<char> buffer(block);
    size_t got;
    while ((got = vfile_read(handle, buffer.data(), block)) > 0)
        out.append(buffer.data(), got);
    return out;
}

// A fresh per-user root and game-data root for each test, and a clean file layer.
class FileLayer : public ::testing::Test {
protected:
    temp_folder folder;
    std::string user_root = folder.file("user/Varnak/");
    std::string data_root = folder.file("data/");
    scoped_env data_home{"XDG_DATA_HOME", folder.file("user").c_str()};
    scoped_env vk_home{"VK_HOME", folder.file("data").c_str()};

    void SetUp() override
    {
        file_system_shutdown();
        make_folders(user_root.c_str());
        make_folders(data_root.c_str());
    }
    void TearDown() override { file_system_shutdown(); }

    void put(const std::string &root, const std::string &relative, const std::string &bytes)
    {
        std::string path = root + relative;
        make_folders(path.substr(0, path.rfind('/')).c_str());
        write_bytes(path, bytes);
    }

    // The bytes a game-data name reads, or "<none>" when it does not open.
    std::string read_name(const std::string &name)
    {
        vfile *handle = vfile_open(name.c_str(), "rb");
        if (!handle)
            return "<none>";
        std::string bytes = read_all(handle);
        EXPECT_EQ(0, vfile_error(handle)) << name;
        vfile_close(handle);
        return bytes;
    }
};

struct stored_file {
    int root;  // 0 the per-user root, 1 the game-data root
    std::string path;
    std::string bytes;
};

struct precedence_case {
    const char *what;
    std::vector<stored_file> files;
    const char *name;
    const char *expected;
};

TEST_F(FileLayer, ArchivePrecedence)
{
    const precedence_case cases[] = {
        {"loose file over archive member",
         {{0, "x", "loose"}, {1, "a.saf", saf_of({{"x", "member"}})}}, "@x", "loose"},
        {"member when no loose file",
         {{1, "a.saf", saf_of({{"x", "member"}})}}, "@x", "member"},
        {"loose file in the game-data root over a member in the per-user root",
         {{1, "x", "loose"}, {0, "a.saf", saf_of({{"x", "member"}})}}, "@x", "loose"},
        {"a.saf over zzzz.saf",
         {{1, "zzzz.saf", saf_of({{"x", "z"}})}, {1, "a.saf", saf_of({{"x", "a"}})}}, "@x", "a"},
        {"archives anywhere below a root sort by their path",
         {{1, "zzzz.saf", saf_of({{"x", "z"}})}, {1, "sub/m.saf", saf_of({{"x", "m"}})}}, "@x", "m"},
        {"a gzip member of a.saf over a plain member of zzzz.saf",
         {{1, "a.saf", saf_of({{"x.gz", gzip_of("a-gz")}})}, {1, "zzzz.saf", saf_of({{"x", "z"}})}}, "@x", "a-gz"},
        {"x over x.gz within one archive",
         {{1, "a.saf", saf_of({{"x.gz", gzip_of("gz")}, {"x", "plain"}})}}, "@x", "plain"},
        {"a plain file over its .gz",
         {{1, "x", "plain"}, {1, "x.gz", gzip_of("gz")}}, "@x", "plain"},
        {"a lone .gz reads decompressed",
         {{1, "x.gz", gzip_of("unpacked")}}, "@x", "unpacked"},
        {"a lone .scram reads decrypted",
         {{1, "x.scram", scrambled_of("in the clear")}}, "@x", "in the clear"},
        {"a .gz.scram member reads decrypted and decompressed",
         {{1, "a.saf", saf_of({{"x.gz.scram", scrambled_of(gzip_of("both layers"))}})}}, "@x", "both layers"},
        {"a case-mismatched name through the index",
         {{1, "a.saf", saf_of({{"tracks/woods/desc", "woods"}})}}, "@Tracks/Woods/DESC", "woods"},
        {"a case-mismatched loose file through the index",
         {{0, "Tracks/Desc", "loose woods"}}, "@tracks/desc", "loose woods"},
        {"a//b in a header is a/b",
         {{1, "a.saf", saf_of({{"a//b", "ab"}})}}, "@a/b", "ab"},
        {"a header without its - line drops the archive",
         {{1, "a.saf", "5 x\nhello"}, {1, "zzzz.saf", saf_of({{"x", "z"}})}}, "@x", "z"},
        {"a negative size drops the archive",
         {{1, "a.saf", "-3 x\n-\nabc"}, {1, "zzzz.saf", saf_of({{"x", "z"}})}}, "@x", "z"},
        {"a size past the archive's end drops the archive",
         {{1, "a.saf", "3 y\n900 x\n-\nabcdef"}, {1, "zzzz.saf", saf_of({{"x", "z"}})}}, "@x", "z"},
        {"a line that is no number drops the archive",
         {{1, "a.saf", "3 y\nx\n-\nabc"}, {1, "zzzz.saf", saf_of({{"y", "z"}})}}, "@y", "z"},
        {"a file named .saf alone is no archive",
         {{1, ".saf", saf_of({{"x", "hidden"}})}}, "@x", "<none>"},
        {"a name that leaves the roots is refused",
         {{1, "x", "inside"}}, "@../data/x", "<none>"},
        {"a name with a leading / is refused",
         {{1, "x", "inside"}}, "@/x", "<none>"},
        {"a folder does not open as a file",
         {{1, "folder/inner", "inner"}}, "@folder", "<none>"},
    };
    for (const precedence_case &c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder fresh;
        std::string user = fresh.file("user/Varnak/"), data = fresh.file("data/");
        scoped_env home("XDG_DATA_HOME", fresh.file("user").c_str());
        scoped_env vk("VK_HOME", fresh.file("data").c_str());
        file_system_shutdown();
        make_folders(user.c_str());
        make_folders(data.c_str());
        for (const stored_file &f : c.files)
            put(f.root == 0 ? user : data, f.path, f.bytes);
        EXPECT_EQ(c.expected, read_name(c.name));
        file_system_shutdown();
    }
}

TEST_F(FileLayer, BrokenArchiveUsesUpItsNumber)
{
    put(data_root, "a.saf", "5 x\nhello");
    put(data_root, "b.saf", saf_of({{"y", "b"}}));
    ASSERT_EQ(1, build_file_index());
    int position = file_index_find(file_index_get(), "y");
    ASSERT_GE(position, 0);
    // Two roots give a.saf the number 2, so b.saf has 3.
    EXPECT_EQ(3, file_index_entry_at(position)->precedence);
    EXPECT_EQ(-1, file_index_find(file_index_get(), "x"));
}

TEST_F(FileLayer, IndexListingAndDescription)
{
    put(data_root, "a.saf", saf_of({{"tracks/woods/desc", "d"}, {"Tracks/Woods/Desc", "e"}}));
    put(user_root, "tracks/woods/desc", "loose");
    const char *const *names = file_list();
    int desc_names = 0;
    for (int i = 0; names[i]; i++)
        desc_names += file_index_compare_names(names[i], "tracks/woods/desc") == 0;
    EXPECT_EQ(1, desc_names);

    int position = file_index_find(file_index_get(), "TRACKS/woods/DESC");
    ASSERT_GE(position, 0);
    EXPECT_EQ(0, file_index_entry_at(position)->precedence);
    char text[10];
    EXPECT_EQ(1, file_index_describe(position, text, sizeof text));
    EXPECT_STREQ("tracks/wo", text);
    char whole[512];
    EXPECT_EQ(1, file_index_describe(position, whole, sizeof whole));
    EXPECT_EQ("tracks/woods/desc -> " + user_root + "tracks/woods/desc", std::string(whole));
    EXPECT_EQ(0, file_index_describe(file_index_get()->count, text, sizeof text));
    EXPECT_EQ(-1, file_index_find(file_index_get(), "zzzzzz-after-everything"));
    growable_array empty = {NULL, 0, 0, (int)sizeof(file_index_entry)};
    EXPECT_EQ(-1, file_index_find(&empty, "x"));
}

TEST_F(FileLayer, SymbolicLinkLoopDoesNotLoopTheScan)
{
    put(data_root, "tracks/desc", "once");
    ASSERT_EQ(0, symlink("..", (data_root + "tracks/up").c_str()));
    ASSERT_EQ(0, symlink(".", (data_root + "here").c_str()));
    ASSERT_EQ(0, symlink("tracks", (data_root + "linked").c_str()));
    ASSERT_EQ(1, build_file_index());
    EXPECT_EQ("once", read_name("@tracks/desc"));
    EXPECT_EQ("once", read_name("@linked/desc"));
    EXPECT_GE(file_index_find(file_index_get(), "linked/desc"), 0);
    EXPECT_EQ(-1, file_index_find(file_index_get(), "here/tracks/desc"));
    EXPECT_EQ(-1, file_index_find(file_index_get(), "tracks/up/tracks/desc"));
}

TEST_F(FileLayer, MemberReadsStopAtTheirSize)
{
    std::string packed = gzip_of(noise(5000, 3));
    // The member is the gzip stream without its trailer; the next member holds the
    // trailer, so reading past the member's size would pass the check.
    put(data_root, "a.saf",
        saf_of({{"first", "abc"}, {"second", "defgh"},
                {"cut.gz", packed.substr(0, packed.size() - 8)}, {"tail", packed.substr(packed.size() - 8)}}));

    vfile *handle = vfile_open("@first", "rb");
    ASSERT_NE(nullptr, handle);
    char buffer[100];
    EXPECT_EQ(3u, vfile_read(handle, buffer, sizeof buffer));
    EXPECT_EQ(-1, vfile_getc(handle));
    EXPECT_EQ(0, vfile_seek(handle, 3));
    EXPECT_EQ(1, vfile_seek(handle, 1));
    EXPECT_EQ('b', vfile_getc(handle));
    EXPECT_EQ(1, vfile_seek(handle, 0));
    EXPECT_EQ("abc", read_all(handle, 1));
    vfile_close(handle);

    handle = vfile_open("@cut", "rb");
    ASSERT_NE(nullptr, handle);
    std::string got = read_all(handle);
    EXPECT_LT(got.size(), 5000u);
    EXPECT_TRUE(same_bytes(noise(5000, 3).substr(0, got.size()), got));
    EXPECT_EQ(1, vfile_error(handle));
    vfile_close(handle);
}

TEST_F(FileLayer, PeekThenRead)
{
    put(data_root, "x", "pq");
    vfile *handle = vfile_open("@x", "rb");
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ('p', vfile_peekc(handle));
    EXPECT_EQ('p', vfile_peekc(handle));
    EXPECT_EQ(0u, vfile_tell(handle));
    EXPECT_EQ('p', vfile_getc(handle));
    EXPECT_EQ('q', vfile_peekc(handle));
    char buffer[8];
    EXPECT_EQ(1u, vfile_read(handle, buffer, sizeof buffer));
    EXPECT_EQ('q', buffer[0]);
    EXPECT_EQ(-1, vfile_peekc(handle));
    EXPECT_EQ(0, vfile_error(handle));
    EXPECT_EQ(1, vfile_ungetc(handle, 'q'));
    EXPECT_EQ(0, vfile_ungetc(handle, 'r'));
    EXPECT_EQ('q', vfile_getc(handle));
    vfile_close(handle);
}

TEST_F(FileLayer, SeekRefusedOnGzipAndScrambledStreams)
{
    put(data_root, "g.gz", gzip_of("zipped"));
    put(data_root, "s.scram", scrambled_of("scrambled"));
    for (const char *name : {"@g", "@s"}) {
        vfile *handle = vfile_open(name, "rb");
        ASSERT_NE(nullptr, handle) << name;
        EXPECT_EQ(0, vfile_seek(handle, 0)) << name;
        vfile_close(handle);
    }
}

TEST_F(FileLayer, GzipHeaderFlags)
{
    const struct {
        int flags;
        bool opens;
    } cases[] = {{0, true}, {1, true}, {2, true}, {4, true}, {8, true}, {16, true}, {8 | 16, true},
                 {1 | 2 | 4 | 8 | 16, true}, {0x20, false}, {0x40, false}, {0x80, false}};
    std::string text = noise(3000, 9);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        put(data_root, "f.gz", gzip_of(text, c.flags));
        vfile *handle = vfile_open(("" + data_root + "f").c_str(), "rb");
        EXPECT_EQ(c.opens, handle != nullptr);
        if (handle) {
            EXPECT_TRUE(same_bytes(text, read_all(handle, 7)));
            EXPECT_EQ(0, vfile_error(handle));
            vfile_close(handle);
        }
    }
    const std::string broken[] = {
        std::string("\x1f\x8c\x08\x00", 4) + std::string(6, '\0'),  // wrong magic
        std::string("\x1f\x8b\x07\x00", 4) + std::string(6, '\0'),  // not deflate
        std::string("\x1f\x8b\x08", 3),                               // ends before the flags
        std::string("\x1f\x8b\x08\x04", 4) + std::string(6, '\0') + std::string("\xff\x7f", 2),  // extra runs out
    };
    for (const std::string &bytes : broken) {
        put(data_root, "f.gz", bytes);
        EXPECT_EQ(nullptr, vfile_open((data_root + "f").c_str(), "rb"));
    }
}

TEST_F(FileLayer, DamagedGzipIsAnError)
{
    std::string text = noise(20000, 5);
    std::string packed = gzip_of(text);
    std::string bad_crc = packed, bad_length = packed, bad_data = packed;
    bad_crc[packed.size() - 8] ^= 1;
    bad_length[packed.size() - 1] ^= 1;
    bad_data[packed.size() / 2] ^= 0x55;
    const struct {
        const char *what;
        std::string bytes;
        bool prefix_intact;
    } cases[] = {{"truncated in the data", packed.substr(0, packed.size() / 2), true},
                 {"truncated in the trailer", packed.substr(0, packed.size() - 3), true},
                 {"wrong CRC", bad_crc, true},
                 {"wrong length", bad_length, true},
                 {"corrupt data", bad_data, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put(data_root, "d.gz", c.bytes);
        vfile *handle = vfile_open((data_root + "d").c_str(), "rb");
        ASSERT_NE(nullptr, handle);
        std::string got = read_all(handle, 1000);
        EXPECT_LT(got.size(), text.size());
        if (c.prefix_intact) {
            EXPECT_TRUE(same_bytes(text.substr(0, got.size()), got));
        }
        EXPECT_EQ(1, vfile_error(handle));
        EXPECT_EQ(-1, vfile_getc(handle));
        vfile_close(handle);
    }
}

// Concatenated gzip files read as all their members, each checked on its own; what
// follows a member must be another member.
TEST_F(FileLayer, GzipMembersReadInTurn)
{
    std::string a = noise(20000, 11), b = noise(30000, 12), c = "short";
    std::string second_bad = gzip_of(b);
    second_bad[second_bad.size() - 8] ^= 1;
    const struct {
        const char *what;
        std::string bytes;
        std::string text;  // what reads back
        int damaged;
    } cases[] = {
        {"two members", gzip_of(a) + gzip_of(b), a + b, 0},
        {"three members, one with header fields", gzip_of(a) + gzip_of(c, 8 | 16) + gzip_of(b), a + c + b, 0},
        {"an empty member between", gzip_of(c) + gzip_of("") + gzip_of(c), c + c, 0},
        {"the second fails its check", gzip_of(a) + second_bad, a + b, 1},
        {"garbage after a member", gzip_of(a) + "garbage", a, 1},
        {"one zero byte after a member", gzip_of(c) + std::string(1, '\0'), c, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        put(data_root, "m.gz", k.bytes);
        vfile *handle = vfile_open((data_root + "m").c_str(), "rb");
        ASSERT_NE(nullptr, handle);
        std::string got = read_all(handle, 777);
        EXPECT_EQ(k.damaged, vfile_error(handle));
        if (k.damaged) {
            // Nothing past the damage, and nothing of the member before it that is not whole.
            EXPECT_LE(got.size(), k.text.size());
            EXPECT_TRUE(same_bytes(k.text.substr(0, got.size()), got));
        } else {
            EXPECT_TRUE(same_bytes(k.text, got));
        }
        vfile_close(handle);
    }
    // An archive member made of two gzip members reads whole and stops at its size.
    put(data_root, "p.saf", saf_of({{"two.gz", gzip_of(a) + gzip_of(c)}, {"next", "other"}}));
    file_system_shutdown();
    EXPECT_TRUE(same_bytes(a + c, read_name("@two")));
}

TEST(ScrambledFiles, AesVector)
{
    // FIPS-197 appendix C.3.
    unsigned char key[32], plain[16], cipher[16], back[16];
    for (int i = 0; i < 32; i++)
        key[i] = (unsigned char)i;
    for (int i = 0; i < 16; i++)
        plain[i] = (unsigned char)(i * 0x11);
    const unsigned char expected[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                        0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    aes256_ctx context;
    aes256_set_encrypt_key(&context, key);
    aes256_encrypt(&context, 16, cipher, plain);
    EXPECT_EQ(0, memcmp(expected, cipher, 16));
    aes256_set_decrypt_key(&context, key);
    aes256_decrypt(&context, 16, back, cipher);
    EXPECT_EQ(0, memcmp(plain, back, 16));
}

TEST_F(FileLayer, ScrambledReads)
{
    std::string twenty = noise(20, 1);
    std::string path = data_root + "twenty.scram";
    write_bytes(path, scrambled_of(twenty));
    EXPECT_EQ(64u + 32u, read_bytes(path).size());
    vfile *handle = vfile_open((data_root + "twenty").c_str(), "rb");
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(1, vfile_is_scrambled(handle));
    char buffer[100];
    EXPECT_EQ(7u, vfile_read(handle, buffer, 7));
    EXPECT_EQ(13u, vfile_read(handle, buffer + 7, 100));
    EXPECT_TRUE(same_bytes(twenty, std::string(buffer, 20)));
    EXPECT_EQ(0u, vfile_read(handle, buffer, 100));
    vfile_close(handle);

    for (size_t length : {0, 1, 15, 16, 17, 100, 1000}) {
        SCOPED_TRACE(length);
        std::string plain = noise(length, (unsigned)length);
        write_bytes(path, scrambled_of(plain, (unsigned char)length));
        vfile *whole = vfile_open((data_root + "twenty").c_str(), "rb");
        vfile *bytewise = vfile_open((data_root + "twenty").c_str(), "rb");
        ASSERT_TRUE(whole && bytewise);
        EXPECT_TRUE(same_bytes(plain, read_all(whole, 100000)));
        EXPECT_TRUE(same_bytes(plain, read_all(bytewise, 1)));
        vfile_close(whole);
        vfile_close(bytewise);
    }
}

// The block at plain offset 16 is scrambled as if its first byte were exclusive-ored
// with 16: 32 zero bytes give, as their second block, what the one block 16, 0, 0, ...
// gives at offset 0 under the same key.
TEST(ScrambledFiles, PositionEntersEachBlock)
{
    std::string zeros(32, '\0'), sixteen(16, '\0');
    sixteen[0] = 16;
    std::string a = scrambled_of(zeros, 9), b = scrambled_of(sixteen, 9);
    ASSERT_EQ(64u + 32u, a.size());
    ASSERT_EQ(64u + 16u, b.size());
    EXPECT_EQ(b.substr(64, 16), a.substr(80, 16));
    EXPECT_NE(a.substr(64, 16), a.substr(80, 16));
}

TEST_F(FileLayer, ScrambledOpenFailures)
{
    std::string path = data_root + "s.scram";
    write_bytes(path, scrambled_of("made with other material"));
    scram_set_material("some other material");
    EXPECT_EQ(nullptr, vfile_open((data_root + "s").c_str(), "rb"));
    scram_set_material(NULL);
    vfile *handle = vfile_open((data_root + "s").c_str(), "rb");
    ASSERT_NE(nullptr, handle);
    vfile_close(handle);

    write_bytes(path, std::string(40, 'x'));  // no whole header
    EXPECT_EQ(nullptr, vfile_open((data_root + "s").c_str(), "rb"));

    // A scrambled member cut short of its plain length reads short and does not take
    // the next member's bytes.
    std::string scrambled = scrambled_of(noise(100, 2));
    put(data_root, "a.saf", saf_of({{"m.scram", scrambled.substr(0, 64 + 48)}, {"n", scrambled.substr(64 + 48)}}));
    handle = vfile_open("@m", "rb");
    ASSERT_NE(nullptr, handle);
    EXPECT_TRUE(same_bytes(noise(100, 2).substr(0, 48), read_all(handle)));
    vfile_close(handle);
}

TEST_F(FileLayer, WritingCreatesFoldersAndBackups)
{
    vfile *handle = vfile_open("@a/b/c.txt", "wb");
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(5, vfile_printf(handle, "%d-%s", 12, "ab"));
    EXPECT_EQ(1, vfile_putc(handle, '!'));
    EXPECT_GE(vfile_puts(handle, "\n"), 0);
    vfile_close(handle);
    EXPECT_EQ("12-ab!\n", read_bytes(user_root + "a/b/c.txt"));

    std::string path = folder.file("fresh/sub/file.txt");
    handle = vfile_open(path.c_str(), "~wb");
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(3u, vfile_write(handle, "one", 3));
    vfile_close(handle);
    EXPECT_FALSE(file_exists(path + ".~1~"));
    for (const char *text : {"two", "three"}) {
        handle = vfile_open(path.c_str(), "~wb");
        ASSERT_NE(nullptr, handle);
        vfile_puts(handle, text);
        vfile_close(handle);
    }
    EXPECT_EQ("one", read_bytes(path + ".~1~"));
    EXPECT_EQ("two", read_bytes(path + ".~2~"));
    EXPECT_EQ("three", read_bytes(path));

    // With a write mode a name stored only as .gz creates the plain file.
    put(user_root, "g.gz", gzip_of("zipped"));
    handle = vfile_open("@g", "wb");
    ASSERT_NE(nullptr, handle);
    vfile_close(handle);
    EXPECT_TRUE(file_exists(user_root + "g"));

    EXPECT_EQ(nullptr, vfile_open("@../escape.txt", "wb"));
    EXPECT_FALSE(file_exists(folder.file("user/escape.txt")));
    EXPECT_EQ(nullptr, vfile_open(folder.path.c_str(), "rb"));

    // A pipe is no file: neither reading nor writing may block on it.
    ASSERT_EQ(0, mkfifo((user_root + "pipe").c_str(), 0600));
    EXPECT_EQ(nullptr, vfile_open("@pipe", "rb"));
    EXPECT_EQ(nullptr, vfile_open((user_root + "pipe").c_str(), "wb"));
}

TEST_F(FileLayer, RenameStaysInsideTheUserRoot)
{
    put(user_root, "old.txt", "old");
    put(user_root, "new.txt", "replaced");
    EXPECT_EQ(1, vfile_rename("@old.txt", "@new.txt"));
    EXPECT_EQ("old", read_bytes(user_root + "new.txt"));
    EXPECT_FALSE(file_exists(user_root + "old.txt"));
    EXPECT_EQ(0, vfile_rename("@new.txt", "@../moved.txt"));
    EXPECT_EQ(0, vfile_rename("@../Varnak/new.txt", "@x.txt"));
    EXPECT_EQ(0, vfile_rename("@/new.txt", "@x.txt"));
    EXPECT_TRUE(file_exists(user_root + "new.txt"));
    EXPECT_EQ(0, vfile_rename("@missing.txt", "@x.txt"));
    std::string plain = folder.file("plain.txt");
    write_bytes(plain, "p");
    EXPECT_EQ(1, vfile_rename(plain.c_str(), folder.file("renamed.txt").c_str()));
    EXPECT_EQ("p", read_bytes(folder.file("renamed.txt")));
}

// The one rule for names that come from files, demos and peers.
TEST(GameDataNames, OnlyNamesInsideTheGameDataPass)
{
    const struct {
        const char *name;
        int accepted;
    } cases[] = {
        {"@colors/white.png", 1}, {"@a..b.png", 1}, {"@./x.png", 1},
        {"colors/white.png", 0}, {"/etc/passwd", 0}, {"../x.png", 0},
        {"@../x.png", 0}, {"@a/../../x.png", 0}, {"@a\\..\\x.png", 0}, {"@a/..", 0},
        {"@/etc/passwd", 0}, {"@\\etc\\x", 0}, {"", 0}, {NULL, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.accepted, game_data_name_acceptable(c.name)) << (c.name ? c.name : "(null)");
}

TEST_F(FileLayer, LinesAndCharacters)
{
    put(data_root, "lines", "first\nsecond line that is long\n\nlast");
    vfile *handle = vfile_open("@lines", "rb");
    ASSERT_NE(nullptr, handle);
    char line[10];
    EXPECT_STREQ("first\n", vfile_gets(handle, line, sizeof line));
    EXPECT_STREQ("second li", vfile_gets(handle, line, sizeof line));
    EXPECT_STREQ("", vfile_gets(handle, line, 1));
    EXPECT_STREQ("ne that ", vfile_gets(handle, line, 9));
    EXPECT_STREQ("is long\n", vfile_gets(handle, line, sizeof line));
    EXPECT_STREQ("\n", vfile_gets(handle, line, sizeof line));
    EXPECT_STREQ("last", vfile_gets(handle, line, sizeof line));
    EXPECT_EQ(nullptr, vfile_gets(handle, line, sizeof line));
    vfile_close(handle);
}

}  // namespace

namespace {

// The generated data holds one text in every stored form: each reads back the same.
TEST(GeneratedData, EveryStoredFormReadsTheSameText)
{
    temp_folder home;
    scoped_env data_home("XDG_DATA_HOME", home.path.c_str());
    scoped_env vk_home("VK_HOME", generated_data_dir().c_str());
    file_system_shutdown();
    vfile *plain = vfile_open("@checks/plain.txt", "rb");
    ASSERT_NE(nullptr, plain);
    std::string text = read_all(plain);
    vfile_close(plain);
    EXPECT_GT(text.size(), 10000u);
    EXPECT_EQ(0u, text.find("line 1 of the file layer's check text\n"));
    for (const char *name : {"@checks/deflated.txt", "@checks/both.txt", "@checks/scrambled.txt",
                             "@CHECKS/Deflated.TXT", "@checks/joined.txt"}) {
        SCOPED_TRACE(name);
        vfile *handle = vfile_open(name, "rb");
        ASSERT_NE(nullptr, handle);
        EXPECT_TRUE(same_bytes(text, read_all(handle, 333)));
        EXPECT_EQ(0, vfile_error(handle));
        vfile_close(handle);
    }
    vfile *handle = vfile_open("@checks/deflated.txt", "rb");
    ASSERT_NE(nullptr, handle);
    int line = 0;
    char word[8];
    EXPECT_EQ(2, vfile_scanf(handle, "%7s %d", word, &line));
    EXPECT_STREQ("line", word);
    EXPECT_EQ(1, line);
    vfile_close(handle);
    file_system_shutdown();
}

}  // namespace
