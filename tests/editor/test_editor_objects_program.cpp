// The object tools in the running program: "varnak --editor --track rabbithill", then in
// the editor view a copy of a billboard painted, a stroke of dirt across the grass at the
// loop's edge, a trail of decals and "s"; the view over the stroke shows dirt on it and
// grass beside it and is kept as editor_tiles.png in the build folder, and the saved
// files are read back the way the next run reads them. The
// mouse stays over the window's centre and the script moves the editor's camera, so
// every press lands on the ground point the script chose.
#include "assets/png_io.h"
#include "core/vfile.h"
#include "editor/editor.h"
#include "editor/editor_draw.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "game/cameras.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/startup.h"
#include "platform/tova_window.h"
#include "support/gl_test.h"
#include "support/screen_pointer.h"
#include "support/test_support.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/track.h"
#include "world/track_objects.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct point {
    float x, z;
};

// The stroke of dirt: from the loop's dirt at the gate at (512, 272) out over the grass.
const point tile_from = {512, 272}, tile_to = {512, 200};
const point board_spot = {600, 450};
const point trail_from = {430, 560};

struct script_state {
    int stage = 0, stage_frame = 0;
    std::string failure;
    int billboards_before = 0, billboards_after = 0;
    int decals_before = 0, decals_after = 0;
    uint32_t walk_end_step = 0;  // the editor's step count when the stroke's walk reached its end
    float board_x = 0, board_z = 0;
    std::vector<uint8_t> tiles_before, tiles_edited;
    bool saved = false;
    // Over the middle of the stroke, the view's colours on it and beside it.
    bool stroke_shows_dirt = false, beside_shows_grass = false;
} script;

void aim(point p)
{
    int cx = main_window->client_width / 2, cy = main_window->client_height / 2;
    place_pointer(main_window->handle, cx, cy);
    mouse_position[0] = cx, mouse_position[1] = cy;
    editor_state.camera_x = p.x, editor_state.camera_z = p.z;
}

void button(int pressed)
{
    dispatch_event(fixed_input_codes[key_cursor_left], pressed);
}

std::vector<uint8_t> tile_map(const terrain_field *t)
{
    int side = 1 << t->level;
    return std::vector<uint8_t>(t->tile_map, t->tile_map + side * side);
}

void next(int frame)
{
    script.stage++;
    script.stage_frame = frame;
}

void hook(int frame, tova_frame *current)
{
    int cx = main_window->client_width / 2, cy = main_window->client_height / 2;
    place_pointer(main_window->handle, cx, cy);
    mouse_position[0] = cx, mouse_position[1] = cy;
    if (frame > 900) {
        script.failure = "the script never finished: stage " + std::to_string(script.stage) + ", view " +
                         std::to_string(view_mode);
        quit_requested = 1;
        return;
    }
    if (view_mode != view_editor) {
        if (script.stage > 0) {
            script.failure = "the editor view was left";
            quit_requested = 1;
        } else if (frame >= 2 && menu_page_id >= 0) {
            dispatch_event(fixed_input_codes[key_esc], 1);
        } else if (frame >= 2) {
            dispatch_event(9, 1);
            dispatch_event(9, 0);
        }
        return;
    }
    int age = frame - script.stage_frame;
    terrain_field *t = editor_state.terrain;
    switch (script.stage) {
    case 0: {  // select the first editable billboard
        script.billboards_before = track_state.billboards.count;
        script.decals_before = t->decals.count;
        script.tiles_before = tile_map(t);
        const billboard *b = track_billboard(track_state.first_editable_billboard);
        if (!b) {
            script.failure = "the track has no editable billboard";
            quit_requested = 1;
            return;
        }
        zoom_slider.value = 1;
        editor_select_mode(mode_billboards);
        aim({b->x, b->z});
        button(1);
        button(0);
        next(frame);
        break;
    }
    case 1:  // a copy of it painted off every billboard
        if (age == 2) {
            aim(board_spot);
            button(1);
        } else if (age >= 6 && (track_state.billboards.count > script.billboards_before || age >= 60)) {
            // Held for at least a step: a frame may run none.
            button(0);
            next(frame);
        }
        break;
    case 2:  // the dirt stroke, held while the camera walks across the edge
        if (age == 1) {
            editor_select_mode(mode_tilemap_edit);
            tile_slider.value = 0;
            radius_slider.value = 12;
            aim(tile_from);
            button(1);
        } else if (age <= 61) {
            float f = (float)(age - 1) / 60;
            aim({tile_from.x + (tile_to.x - tile_from.x) * f, tile_from.z + (tile_to.z - tile_from.z) * f});
            script.walk_end_step = editor_state.step_counter;
        } else if (age >= 70 && editor_state.step_counter >= script.walk_end_step + 32) {
            // A held stroke paints once every 32 steps, and a frame runs as many steps as
            // the clock allows: held until one of them has painted at the walk's end.
            button(0);
            next(frame);
        }
        break;
    case 3:  // a decal trail: a copy of the current decal stamped, then a walk east
        if (age == 1) {
            editor_select_mode(mode_decals);
            aim(trail_from);
            button(1);
        } else if (age <= 61) {
            aim({trail_from.x + (float)(age - 1), trail_from.z});
        } else if (age == 70) {
            button(0);
            script.billboards_after = track_state.billboards.count;
            script.decals_after = t->decals.count;
            script.tiles_edited = tile_map(t);
            const billboard *copy = track_billboard(track_state.billboards.count - 1);
            script.board_x = copy ? copy->x : 0, script.board_z = copy ? copy->z : 0;
            dispatch_event('s', 1);
            script.saved = editor_state.status && std::string(editor_state.status) == "Saved!";
            next(frame);
        }
        break;
    case 4:  // the view over the painted edge, kept for a person to look at
        if (age == 1) {
            aim({tile_from.x, (tile_from.z + tile_to.z) / 2});
        } else if (age == 4) {
            std::vector<uint8_t> pixels = read_window_rgb(current->width, current->height);
            png_write_rgb8(VK_TEST_BINARY_DIR "/editor_tiles.png", pixels.data(), current->width, current->height);
            // 40 pixels above and below the centre lie on the stroke whichever way the rows
            // run; 80 to the right lies on the grass.
            auto pixel = [&](int x, int y) { return window_rgb_at(pixels, current->width, current->height, x, y); };
            int cx = current->width / 2, cy = current->height / 2;
            script.stroke_shows_dirt = script.beside_shows_grass = true;
            for (int y : {cy - 40, cy + 40}) {
                const uint8_t *on = pixel(cx, y), *off = pixel(cx + 80, y);
                script.stroke_shows_dirt = script.stroke_shows_dirt && on[0] > on[1];
                script.beside_shows_grass = script.beside_shows_grass && off[1] > off[0];
            }
            quit_requested = 1;
        }
        break;
    default:
        break;
    }
}

// The material a tile type shows at all four corners, or -1 for a transition tile.
int plain_material(const terrain_field *t, int type)
{
    uint32_t d = t->tile_descriptors[type];
    int a = (int)((d >> 8) & 255), b = (int)((d >> 16) & 255);
    return a == b ? a : -1;
}

TEST(EditorObjectsProgram, BillboardsTilesAndDecalsEditedInTheProgramAreSaved)
{
    temp_folder home;
    scoped_env data_home("XDG_DATA_HOME", home.path.c_str());
    scoped_env vk_home("VK_HOME", generated_data_dir().c_str());
    scoped_env options("TOVA_OPTIONS", "[message-box:no]");
    file_system_shutdown();

    loop_hooks.editor_key = editor_key;
    loop_hooks.editor_update = editor_update;
    loop_hooks.editor_draw = editor_draw;
    editor_register_hooks();
    frame_test_hook = hook;
    char name[] = "varnak", editor[] = "--editor", track[] = "--track", rabbithill[] = "rabbithill";
    char *argv[] = {name, editor, track, rabbithill, NULL};
    varnak_main(4, argv);
    frame_test_hook = NULL;
    loop_hooks.editor_draw = NULL;
    ASSERT_EQ("", script.failure);
    ASSERT_EQ(4, script.stage) << "the script stopped early";
    EXPECT_TRUE(script.saved);
    EXPECT_TRUE(file_exists(VK_TEST_BINARY_DIR "/editor_tiles.png"));
    EXPECT_TRUE(script.stroke_shows_dirt);
    EXPECT_TRUE(script.beside_shows_grass);

    // In the program: one billboard more, standing where it was painted; a trail of decals.
    EXPECT_EQ(script.billboards_before + 1, script.billboards_after);
    EXPECT_NEAR(board_spot.x, script.board_x, 1e-3f);
    EXPECT_NEAR(board_spot.z, script.board_z, 1e-3f);
    EXPECT_GE(script.decals_after, script.decals_before + 4);

    // What the next run reads.
    file_system_shutdown();
    std::string folder = home.path + "Varnak/rabbithill/";
    for (const char *file : {"billboards", "tilemap", "decals", "timing_gates", "statues", "edinfo"})
        EXPECT_TRUE(file_exists(folder + file)) << file;
    std::string boards = read_bytes(folder + "billboards");
    std::string generated = read_bytes(generated_data_dir() + "rabbithill/billboards");
    auto lines = [](const std::string &s) { return std::count(s.begin(), s.end(), '\n'); };
    EXPECT_EQ(lines(generated) + 1, lines(boards));

    terrain_field *field = terrain_field_create();
    ASSERT_EQ(1, terrain_load(field, "@rabbithill", 1));
    EXPECT_EQ(script.tiles_edited, tile_map(field));
    EXPECT_EQ(script.decals_after, field->decals.count);
    // Every cell centre along the stroke shows dirt now, grass ones included.
    int side = 1 << field->level, grass_painted = 0;
    float tile_feet = field->field_size / (float)side;
    for (float z = tile_to.z; z <= tile_from.z; z += tile_feet) {
        int tx = (int)(tile_from.x / tile_feet), tz = (int)(z / tile_feet);
        int before = script.tiles_before[tz * side + tx], after = field->tile_map[tz * side + tx];
        EXPECT_EQ(0, plain_material(field, after)) << "cell " << tx << ", " << tz;
        grass_painted += plain_material(field, before) == 1;
    }
    EXPECT_GT(grass_painted, 0) << "the stroke never crossed the grass";
    // The track has transition tiles, and the stroke's border shows them.
    bool transitions = false, border_transition = false;
    for (int i = 0; i < field->tile_count; i++)
        transitions = transitions || plain_material(field, i) < 0;
    for (int i = 0; i < side * side; i++)
        border_transition = border_transition ||
                            (field->tile_map[i] != script.tiles_before[i] && plain_material(field, field->tile_map[i]) < 0);
    EXPECT_TRUE(transitions);
    EXPECT_TRUE(border_transition);
    terrain_unload(field);
    terrain_field_destroy(field);
}

}  // namespace
