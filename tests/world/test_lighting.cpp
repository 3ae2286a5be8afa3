/*
 * Feeds short lighting texts to read_lighting and checks what lands in the global lighting_state
 * and in the flares and sky textures of track_state. Text goes through a temporary file, the
 * reader parses it, and the expectations then look at the globals and at the console messages.
 * Because that state outlives a read, each group of expectations describes the latest read, and a
 * few depend on what an earlier read left behind. The cases cover defaults, clamping, malformed or
 * non-finite numbers, flare assembly and refused paths.
 */
#include "core/console.h"
#include "core/vfile.h"
#include "support/test_support.h"
#include "world/lighting.h"
#include "world/track.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>

// Clears the console just before reading, so console_has can't match a message from an earlier
// read. The folder is a local, so the file has to be read completely before this returns.
static void read_lighting_text(const std::string &text)
{
    temp_folder folder;
    write_bytes(folder.file("lighting"), text);
    console_clear();
    read_lighting(folder.file("lighting").c_str());
}

// Does no range check of its own; callers assert the flare count first, which stops the test
// before a bad index is used.
static const flare *flare_at(int i)
{
    return (const flare *)growable_array_at(&track_state.flares, i);
}

TEST(Lighting, MissingFileKeepsTheDefaults)
{
    // Moves values off their defaults first; otherwise the failed read below would pass even if it
    // reset nothing.
    read_lighting_text("sun_vector [ 0 2 0 ]\nnear_plane 3\n");
    read_lighting("/nonexistent/lighting");
    // The default sun is the raw (1, 1, 1) here. Only a file that opens gets its sun normalised,
    // to about 0.577 per component.
    EXPECT_FLOAT_EQ(1.0f, lighting_state.sun_vector[0]);
    EXPECT_FLOAT_EQ(1.0f, lighting_state.sun_vector[1]);
    EXPECT_FLOAT_EQ(0.25f, lighting_state.near_plane);
    EXPECT_FLOAT_EQ(5000.0f, lighting_state.far_plane);
    EXPECT_FLOAT_EQ(0.5f, lighting_state.ambient[2]);
    EXPECT_EQ(0, track_state.flares.count);
    EXPECT_EQ(0u, track_state.sky_textures[0]);
}

TEST(Lighting, ValuesAndClamps)
{
    // Near is held between 1/1024 and 0.875, and far between near and 1048576. So near 2 with far
    // 0.5 gives 0.875 for both, while far 1 stays 1. A word in place of the number leaves the
    // default.
    struct plane_case {
        const char *text;
        float near_plane, far_plane;
    } planes[] = {
        {"far_plane 0.1\n", 0.25f, 0.25f},
        {"near_plane 0\n", 1.0f / 1024, 5000},
        {"near_plane 2\nfar_plane 0.5\n", 0.875f, 0.875f},
        {"near_plane 2\nfar_plane 1\n", 0.875f, 1},
        {"near_plane -5\nfar_plane 1e9\n", 1.0f / 1024, 1048576},
        {"near_plane x\n", 0.25f, 5000},
    };
    for (const plane_case &c : planes) {
        read_lighting_text(c.text);
        EXPECT_FLOAT_EQ(c.near_plane, lighting_state.near_plane) << c.text;
        EXPECT_FLOAT_EQ(c.far_plane, lighting_state.far_plane) << c.text;
    }

    read_lighting_text("  sun_vector\t[ 3 0 4 ]  \r\nsun_color [ 0.5 0.25 ]\nambient [0.1 0.2 0.3]\n"
                       "fog [ 0.1 0.2 0.3 ]\nglobal_ambient [ 0.3 0.3 0.3 ]\n\n   \ndynamic_lighting 1\n");
    // The vector (3, 0, 4) has length 5, so it is stored as (0.6, 0, 0.8).
    EXPECT_FLOAT_EQ(0.6f, lighting_state.sun_vector[0]);
    EXPECT_FLOAT_EQ(0.0f, lighting_state.sun_vector[1]);
    EXPECT_FLOAT_EQ(0.8f, lighting_state.sun_vector[2]);
    EXPECT_FLOAT_EQ(0.5f, lighting_state.sun_color[0]);
    EXPECT_FLOAT_EQ(0.25f, lighting_state.sun_color[1]);
    EXPECT_FLOAT_EQ(1.0f, lighting_state.sun_color[2]);  // a partial vector changes its first components
    EXPECT_FLOAT_EQ(0.3f, lighting_state.ambient[2]);
    EXPECT_FLOAT_EQ(0.3f, lighting_state.global_ambient[0]);
    EXPECT_FLOAT_EQ(0.0f, lighting_state.fog_density);  // fog needs all four numbers
    EXPECT_EQ(1, lighting_state.dynamic_lighting);

    read_lighting_text("fog [ 0.1 0.2 0.3 ] 0.01\n");
    EXPECT_FLOAT_EQ(0.01f, lighting_state.fog_density);
    // This text has no fog line, so the density falls back to 0 while the colour is still the one
    // from the read just above; the order of these two reads matters. A value that isn't a number
    // leaves dynamic lighting at 0.
    read_lighting_text("dynamic_lighting yes\n");
    EXPECT_EQ(0, lighting_state.dynamic_lighting);
    EXPECT_FLOAT_EQ(0.0f, lighting_state.fog_density);
    EXPECT_FLOAT_EQ(0.2f, lighting_state.fog_color[1]) << "the fog colour stays between tracks";
}

TEST(Lighting, ZeroSunKeepsTheDefaultSun)
{
    read_lighting_text("sun_vector [ 0 0 0 ]\n");
    float unit = 1.0f / sqrtf(3.0f);
    for (int c = 0; c < 3; c++)
        EXPECT_FLOAT_EQ(unit, lighting_state.sun_vector[c]);
    EXPECT_TRUE(console_has("sun_vector has no direction"));
}

TEST(Lighting, FlaresAndUnknownKeys)
{
    std::string text;
    // One element more than a flare holds: the ninth is dropped. The offset equals the index, so
    // finding 7 in slot 7 shows that the first eight are kept in order.
    for (int i = 0; i < 9; i++)
        text += "flare_element [ " + std::to_string(i) + " 1 ] [ 1 0.5 0.25 ] 3 @no/flare.png\n";
    text += "flare_element [ 1 ] [ 1 1 1 ] 3 @no/flare.png\n";  // malformed: no element
    text += "flare_point [ 10 20 30 ]\n";
    text += "flare_element [ 0 2 ] [ 1 1 1 ] 7 @no/flare.png\nflare_vector [ 0 1 ]\n";
    text += "flare_element [ 0 2 ] [ 1 1 1 ] 7 @no/flare.png\n";  // no line completes it
    read_lighting_text(text);
    // Elements gather until a flare_point or flare_vector line closes them into a flare, so the
    // trailing element adds none.
    ASSERT_EQ(2, track_state.flares.count);
    const flare *point = flare_at(0), *vector = flare_at(1);
    EXPECT_EQ(0, point->kind);
    EXPECT_EQ(8, point->element_count);
    EXPECT_FLOAT_EQ(7.0f, point->element_offsets[7][0]);
    EXPECT_FLOAT_EQ(0.25f, point->element_colors[3][2]);
    EXPECT_FLOAT_EQ(30.0f, point->anchor[2]);
    EXPECT_EQ(1, vector->kind);
    EXPECT_EQ(1, vector->element_count);
    EXPECT_FLOAT_EQ(7.0f, vector->element_sizes[0]);
    EXPECT_FLOAT_EQ(1.0f, vector->anchor[1]);
    EXPECT_FLOAT_EQ(0.0f, vector->anchor[2]);
    // An unused slot holds the default size 1, not the 3 left from the flare before.
    EXPECT_FLOAT_EQ(1.0f, vector->element_sizes[1]);

    // An unknown key ends the reading: the ambient before it holds, and the second ambient and the
    // far plane after it are ignored.
    read_lighting_text("ambient [ 0.1 0.1 0.1 ]\nsun_colour [ 0 0 0 ]\nambient [ 0.9 0.9 0.9 ]\nfar_plane 10\n");
    EXPECT_TRUE(console_has("Error reading lighting: Unknown identifier 'sun_colour'"));
    EXPECT_FLOAT_EQ(0.1f, lighting_state.ambient[0]);
    EXPECT_FLOAT_EQ(5000.0f, lighting_state.far_plane);
    EXPECT_FLOAT_EQ(0.57735026f, lighting_state.sun_vector[0]) << "normalised after the reading stops";
}

TEST(Lighting, NumbersThatAreNotFiniteDoNotRead)
{
    // 1e39 and -1e40 fit a double but exceed a float's range of about 3.4e38, so storing them
    // would give infinities.
    read_lighting_text("ambient [ 0.1 -1e40 0.3 ]\nsun_color [ 1e39 0.5 0.5 ]\nglobal_ambient [ 0.2 0.2 1e39 ]\n"
                       "fog [ 0.1 0.2 0.3 ] 1e39\n"
                       "flare_element [ 0 1 ] [ 1 1 1 ] -1e39 @no/flare.png\n"
                       "flare_element [ -1e40 1 ] [ 1 1 1 ] 2 @no/flare.png\n"
                       "flare_element [ 0 1 ] [ 1 1 1 ] 2 @no/flare.png\nflare_point [ 5 -1e40 7 ]\n");
    EXPECT_FLOAT_EQ(0.1f, lighting_state.ambient[0]) << "a vector stops before the first number that is not finite";
    EXPECT_FALSE(isnan(lighting_state.ambient[1]));
    EXPECT_TRUE(isfinite(lighting_state.sun_color[0]));
    EXPECT_FLOAT_EQ(0.2f, lighting_state.global_ambient[1]);
    EXPECT_TRUE(isfinite(lighting_state.global_ambient[2]));
    EXPECT_FLOAT_EQ(0.0f, lighting_state.fog_density);
    // Of three element lines, the bad size and the bad offset each discard their own line, leaving
    // the one of size 2. A bad anchor component still lets the flare be made.
    ASSERT_EQ(1, track_state.flares.count);
    EXPECT_EQ(1, flare_at(0)->element_count);
    EXPECT_FLOAT_EQ(2.0f, flare_at(0)->element_sizes[0]);
    EXPECT_FLOAT_EQ(5.0f, flare_at(0)->anchor[0]);
    EXPECT_TRUE(isfinite(flare_at(0)->anchor[1]));
}

// A track from elsewhere names only game data: a local path for a sky face, the
// environment or a flare element is refused with a message and loads nothing.
TEST(Lighting, LocalPathsAreRefused)
{
    // The file really exists, so a zero texture can't be put down to a missing file.
    write_bytes("/tmp/varnak-not-game-data.png", "not read");
    read_lighting_text("sky_n /tmp/varnak-not-game-data.png\nsky_env /etc/passwd\n"
                       "flare_element /etc/hosts [ 0 0 ] [ 1 1 1 ] 1\nflare_point [ 0 100 0 ]\n");
    EXPECT_EQ(0u, track_state.sky_textures[0]);
    EXPECT_EQ(0u, track_state.environment_texture);
    EXPECT_TRUE(console_has("Refused file name '/tmp/varnak-not-game-data.png' in 'lighting'"));
    EXPECT_TRUE(console_has("Refused file name '/etc/passwd' in 'lighting'"));
    ASSERT_EQ(1, track_state.flares.count);
    EXPECT_EQ(0u, flare_at(0)->element_textures[0]);
    remove("/tmp/varnak-not-game-data.png");
    lighting_reset();
}

