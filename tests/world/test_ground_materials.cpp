/*
 * Tests the reader of the tileinfo text, which turns lines of tokens into per-tile friction,
 * rolling, erosion, roost and picture data in a terrain field. Each test passes a text to
 * read_tileinfo_text, which writes it to a temporary file, reads it into a new field and hands
 * that field to the test to destroy. Parameters gather for the current tile until addtile closes
 * it and moves on to the next. Bad lines do not make the read fail: they leave a console message,
 * so the tests check both the stored values and the message counts.
 */
#include "core/console.h"
#include "core/vfile.h"
#include "support/test_support.h"
#include "world/ground_materials.h"
#include "world/terrain_field.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>
#include <vector>

// Reads a tileinfo text into a fresh field (software method: images, no OpenGL).
static terrain_field *read_tileinfo_text(const std::string &text)
{
    temp_folder folder;
    write_bytes(folder.file("tileinfo"), text);
    terrain_field *field = terrain_field_create();
    // Must be set before the read, which loads pictures while it parses.
    field->texture_method = 1;
    vfile *file = vfile_open(folder.file("tileinfo").c_str(), "rb");
    EXPECT_NE(nullptr, file);
    // Drops earlier messages, so that the counts in a test come from this read alone.
    console_clear();
    EXPECT_EQ(1, tileinfo_read(field, file));
    vfile_close(file);
    return field;
}

TEST(Tileinfo, PointsAreSortedAndClamped)
{
    // A friction line is value then key, and a roll_resist line is a, b, key. The order of lines
    // within a tile is free, as points are sorted by key.
    terrain_field *field = read_tileinfo_text(
        "addtile\n"                                   // 0: no points at all
        "friction 0.8 20\naddtile\n"                  // 1: one point
        "friction 0.5 30\nfriction 0.9 10\nfriction -1 0\nfriction 0.7 20\naddtile\n"  // 2: sorted, clamped
        "roll_resist 3 2 10\nroll_resist -1 4 0\nroll_resist 1 2\naddtile\n"  // 3
        "friction 1 1\nfriction 1 2\nfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\nfriction 1 7\n"
        "friction 1 8\nfriction 9 9\nfriction x\naddtile\n");  // 4: the ninth point is refused
    EXPECT_EQ(5, field->tile_count);
    struct point {
        int tile, entry;
        // A table shorter than eight points is closed by a default entry with key 0. A point given
        // with key 0 is therefore stored with a tiny positive key, or it would end the table at
        // once. A tile without points gets one default point at key 1 before the closing entry.
        // Tile 4 fills all eight entries and has no closing one.
        float value, key;
    } friction[] = {
        {0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0.8f, 20}, {1, 1, 1, 0},
        {2, 0, 0, 9.536743e-7f}, {2, 1, 0.9f, 10}, {2, 2, 0.7f, 20}, {2, 3, 0.5f, 30}, {2, 4, 1, 0},
        {4, 7, 1, 8},
    };
    for (const point &p : friction) {
        EXPECT_FLOAT_EQ(p.value, field->friction_value[p.tile][p.entry]) << p.tile << "/" << p.entry;
        EXPECT_FLOAT_EQ(p.key, field->friction_key[p.tile][p.entry]) << p.tile << "/" << p.entry;
    }
    // roll_resist: a >= 0, b >= a, keys sorted; a line of two numbers is refused.
    EXPECT_FLOAT_EQ(0, field->roll_resist[3][0][0]);
    // From "-1 4 0": a is raised to 0, and the smallest key puts it ahead of the line written
    // before it.
    EXPECT_FLOAT_EQ(4, field->roll_resist[3][0][1]);
    EXPECT_FLOAT_EQ(9.536743e-7f, field->roll_key[3][0]);
    EXPECT_FLOAT_EQ(3, field->roll_resist[3][1][0]);
    // From "3 2 10": b is raised to a, so both are 3.
    EXPECT_FLOAT_EQ(3, field->roll_resist[3][1][1]);
    EXPECT_FLOAT_EQ(10, field->roll_key[3][1]);
    // The closing entry holds the default pair 5 and 15, not zeros.
    EXPECT_FLOAT_EQ(5, field->roll_resist[3][2][0]);
    EXPECT_FLOAT_EQ(15, field->roll_resist[3][2][1]);
    EXPECT_FLOAT_EQ(0, field->roll_key[3][2]);
    EXPECT_FLOAT_EQ(5, field->roll_resist[0][0][0]);
    EXPECT_FLOAT_EQ(1, field->roll_key[0][0]);
    // Both "friction 9 9" and "friction x" count: once the table is full, a line is refused for
    // that before its numbers matter.
    EXPECT_EQ(2, console_count("tileinfo warning: too many friction points"));
    EXPECT_EQ(1, console_count("tileinfo warning: bad roll_resist parameters"));
    terrain_field_destroy(field);
}

TEST(Tileinfo, ErosionParametersAndLimits)
{
    // An erode_limit line is depth, outer, inner. In tile 0 the third limit repeats depth 0.5 and
    // the fourth lacks a number, so two remain. Tile 2 gives nine limits for eight places. The
    // text after the last addtile makes no tile.
    terrain_field *field = read_tileinfo_text(
        "erode_radius 3.5\nerode_depth\nerode_upper 200\n"
        "erode_limit 0 1 1\nerode_limit 0.5 0.5 0.4\nerode_limit 0.5 0 0\nerode_limit 2 0\naddtile\n"
        "addtile\n"
        "erode_limit 0 1 1\nerode_limit 1 1 1\nerode_limit 2 1 1\nerode_limit 3 1 1\nerode_limit 4 1 1\n"
        "erode_limit 5 1 1\nerode_limit 6 1 1\nerode_limit 7 1 1\nerode_limit 8 0 0\naddtile\n"
        "erode_on_speed 10\nerode_slip_upper 0\naddtile\n"
        "wobble 3\n   \n\t\r\n");
    EXPECT_EQ(4, field->tile_count);
    const ground_material &m = field->materials[0];
    EXPECT_FLOAT_EQ(3.5f, m.erode_radius);
    EXPECT_FLOAT_EQ(1.0f, m.erode_depth);  // "erode_depth" without a number keeps the default
    EXPECT_FLOAT_EQ(200.0f, m.erode_upper);
    // Not given in the text, so the default stays even though erode_radius was changed.
    EXPECT_FLOAT_EQ(2.0f, m.erode_inner_radius);
    ASSERT_EQ(2, m.limit_count);
    EXPECT_FLOAT_EQ(0.5f, m.limit_depth[1]);
    EXPECT_FLOAT_EQ(0.4f, m.limit_inner[1]);
    EXPECT_EQ(1, console_count("tileinfo warning: erode_limit depth <= prev depth"));
    EXPECT_EQ(1, console_count("tileinfo warning: bad erode_limit"));
    EXPECT_EQ(1, console_count("tileinfo warning: bad erode_depth"));
    // No limits given: the two defaults.
    const ground_material &plain = field->materials[1];
    ASSERT_EQ(2, plain.limit_count);
    // Listed as depth, outer, inner for each limit: both factors are 1 at depth 0 and 0 at depth
    // 1.
    EXPECT_EQ((std::vector<float>{0, 1, 1, 1, 0, 0}),
              (std::vector<float>{plain.limit_depth[0], plain.limit_outer[0], plain.limit_inner[0], plain.limit_depth[1],
                                  plain.limit_outer[1], plain.limit_inner[1]}));
    EXPECT_EQ(8, field->materials[2].limit_count);
    EXPECT_EQ(1, console_count("tileinfo warning: too many erode limits"));
    // Ramps of no width would divide by zero: refused, both ends keep their defaults.
    const ground_material &flat = field->materials[3];
    // The text sets erode_on_speed to 10, which equals the default erode_off_speed, so the new
    // value is dropped and 15 stays. In the same way erode_slip_upper 0 meets the default lower
    // end 0 and stays 5.
    EXPECT_FLOAT_EQ(10.0f, flat.erode_off_speed);
    EXPECT_FLOAT_EQ(15.0f, flat.erode_on_speed);
    EXPECT_FLOAT_EQ(0.0f, flat.erode_slip_lower);
    EXPECT_FLOAT_EQ(5.0f, flat.erode_slip_upper);
    EXPECT_EQ(1, console_count("erode_on_speed equals erode_off_speed"));
    EXPECT_EQ(1, console_count("erode_slip_upper equals erode_slip_lower"));
    EXPECT_EQ(1, console_count("tileinfo warning: Unknown identifier 'wobble'"));
    terrain_field_destroy(field);
}

TEST(Tileinfo, RoostTokens)
{
    // Parameters are name=value, split by spaces or tabs, and quotes may enclose a value or a
    // whole parameter. The fifth roost line is one more than a tile can hold.
    terrain_field *field = read_tileinfo_text(
        "roost texture=\"@no such/roost.png\" splash=1 fade_a=-256 count=20 r=300 g=-1 vscale=x\n"
        "roost\n"
        "roost \"size=0.5\"\tdig=2 wiggle=1 splash=0\n"
        "roost count=1\n"
        "roost count=2\n"
        "addtile\n");
    const roost_type *r = field->roost_types[0];
    // splash=1 gives kind 2, while splash=0 or no splash gives kind 1.
    EXPECT_EQ(2, r[0].kind);
    EXPECT_EQ(0u, r[0].texture);
    EXPECT_EQ(-2, r[0].fade_a);
    EXPECT_FLOAT_EQ(20.0f, r[0].count);
    // Colours keep only their low byte instead of being clamped: 300 becomes 44 and -1 becomes
    // 255.
    EXPECT_EQ(300 & 0xff, r[0].r);
    EXPECT_EQ(255, r[0].g);
    EXPECT_FLOAT_EQ(1.0f, r[0].vscale);
    // An empty roost line still takes its slot, with the defaults.
    EXPECT_EQ(1, r[1].kind);
    EXPECT_FLOAT_EQ(10.0f, r[1].count);
    EXPECT_FLOAT_EQ(0.25f, r[1].size);
    EXPECT_FLOAT_EQ((float)(M_PI / 2), r[1].slow_angle);
    EXPECT_EQ(-2, r[1].fade_a);
    EXPECT_EQ(1, r[2].kind);
    EXPECT_FLOAT_EQ(0.5f, r[2].size);
    EXPECT_FLOAT_EQ(2.0f, r[2].dig);
    // The refused fifth line has count=2, so a 1 here shows that it did not overwrite the last
    // slot.
    EXPECT_FLOAT_EQ(1.0f, r[3].count);
    EXPECT_EQ(1, console_count("tileinfo warning: bad vscale"));
    EXPECT_EQ(1, console_count("tileinfo warning: unknown roost parameter 'wiggle=1'"));
    EXPECT_EQ(1, console_count("tileinfo warning: too many roost types"));
    terrain_field_destroy(field);
}

TEST(Tileinfo, ReadingEndsAtThe256thTile)
{
    std::string text;
    for (int t = 0; t < 256; t++)
        text += "friction " + std::to_string(t) + " 1\naddtile\n";
    // These lines follow the last tile that fits. A reader that went on would warn about "bogus",
    // so the missing warning proves that it stopped.
    text += "bogus line\naddtile\n";
    terrain_field *field = read_tileinfo_text(text);
    EXPECT_EQ(256, field->tile_count);
    // Friction is raised to at least 0 but has no upper limit here, so the value also tells which
    // tile was stored last.
    EXPECT_FLOAT_EQ(255.0f, field->friction_value[255][0]);
    EXPECT_EQ(0, console_count("Unknown identifier 'bogus'"));
    terrain_field_destroy(field);
}

TEST(Tileinfo, Descriptors)
{
    // The position in this list is the tile type number: dirt is 0 and grass is 1. A type counts
    // only if its name is followed by a dot, as in "dirt.png".
    const char *names[] = {"dirt.png", "grass.png", "dirt-grass-0011.png", "dirt-alt2.png", "dirt-grass-01x1.png",
                           "dirt-sand-0101.png", "rock", "-grass-1111.png", "grass-dirt-1000"};
    struct descriptor_case {
        const char *name;
        // First type * 65536 + second type * 256 + the four corner digits read as binary, so 0011
        // adds 3 and 1000 adds 8. An "alt" name repeats the first type, and malformed digits count
        // as 0. -1 means that the name describes no known pair.
        int32_t expected;
    } cases[] = {
        {"dirt.png", -1},
        {"dirt-grass-0011.png", 0 * 65536 + 1 * 256 + 3},
        {"dirt-alt2.png", 0},
        {"grass-alt7x.png", 1 * 65536 + 1 * 256},
        {"dirt-grass-01x1.png", 256},
        {"dirt-sand-0101.png", -1},   // the second part names no tile type
        {"sand-dirt-0101.png", -1},
        {"grass-dirt-1000", 65536 + 8},
        {"grass-dirt", 65536},        // no corner digits at all
        {"rock-dirt-0001.png", -1},   // "rock" has no '.' after it
    };
    for (const descriptor_case &c : cases)
        EXPECT_EQ(c.expected, tile_descriptor(c.name, names, 9)) << c.name;

    terrain_field *field = read_tileinfo_text(
        "texture @tiles/dirt.png\naddtile\ntexture @tiles/grass.png\naddtile\n"
        "texture @tiles/dirt-grass-0110.png\naddtile\naddtile\ntexture @other/grass-alt1.png\naddtile\n");
    // "dirt.png" alone yields -1 above, so a plain tile gets its own number as both types: 0 here,
    // and 1 for grass on the next line.
    EXPECT_EQ(0u, field->tile_descriptors[0]);
    EXPECT_EQ(1u * 65536 + 256, field->tile_descriptors[1]);
    EXPECT_EQ(0u * 65536 + 256 + 6, field->tile_descriptors[2]);
    EXPECT_EQ(3u * 65536 + 3 * 256, field->tile_descriptors[3]);  // no name: plain
    EXPECT_EQ(1u * 65536 + 1 * 256, field->tile_descriptors[4]);  // a variant from another folder
    terrain_field_destroy(field);
}

// Tile and roost pictures named by a local path are refused with a message.
TEST(Tileinfo, LocalPathsAreRefused)
{
    terrain_field *field = read_tileinfo_text("texture /etc/passwd\nroost texture=/etc/hosts\naddtile\n"
                                              "texture @colors/white.png\naddtile\n");
    EXPECT_TRUE(console_has("Refused file name '/etc/passwd' in 'tileinfo'"));
    EXPECT_TRUE(console_has("Refused file name '/etc/hosts' in 'tileinfo'"));
    // A refused name costs only the picture. The read still succeeds and the tile is still added.
    EXPECT_EQ(nullptr, field->tile_images[0]);
    EXPECT_EQ(0u, field->roost_types[0][0].texture);
    terrain_field_destroy(field);
}

