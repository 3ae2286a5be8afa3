// Object edits on the generated default track, loaded in editor mode with the per-user
// root empty: gates and their switch points, billboards, statues, tiles and decals edited
// through the editor's keys and strokes, saved, and the track loaded again from what the
// save wrote (the per-user copy stands in front of the game data).
#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "editor/editor.h"
#include "editor/editor_panel.h"
#include "editor/editor_save.h"
#include "editor/editor_state.h"
#include "editor/object_strokes.h"
#include "game/frame_loop.h"
#include "game/startup.h"
#include "platform/tova_window.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"
#include "world/track_objects.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

namespace {

// A position on the ground plane without a height, used both for the path of a stroke and for the
// statues in a snapshot.
struct point {
    float x, z;
};

// What the test compares after the reload.
struct track_snapshot {
    std::vector<checkpoint> gates;
    std::vector<int> laps;
    std::vector<billboard> billboards;
    std::vector<point> statues;
    std::vector<float> statue_angles;
    std::vector<uint8_t> tiles;
    std::vector<decal> decals;
};

// Copies the records themselves rather than pointers to them, so the result can still be compared
// after unload_track() and a second load. Needs a loaded track, because it reads through the
// terrain pointer.
track_snapshot snapshot()
{
    track_snapshot s;
    s.gates.assign(track_state.checkpoints, track_state.checkpoints + track_state.checkpoint_count);
    // The entries of the first lap and of the normal laps are taken as one run, so the length is
    // the sum of both counts.
    s.laps.assign(track_state.lap_sequence,
                  track_state.lap_sequence + track_state.first_lap_count + track_state.normal_lap_count);
    for (int i = 0; i < track_state.billboards.count; i++)
        s.billboards.push_back(*track_billboard(i));
    for (int i = 0; i < track_state.statues.count; i++) {
        s.statues.push_back({track_statue(i)->x, track_statue(i)->z});
        s.statue_angles.push_back(track_statue(i)->angle);
    }
    const terrain_field *t = track_state.terrain;
    // The level is the base-2 logarithm of the map's side: level 3 would give a side of 8 and 64
    // tiles to copy.
    int side = 1 << t->level;
    s.tiles.assign(t->tile_map, t->tile_map + side * side);
    for (int i = 0; i < t->decals.count; i++)
        s.decals.push_back(*(const decal *)growable_array_at(&t->decals, i));
    return s;
}

class EditorObjectsSaved : public gl_window_test<64, 64> {
protected:
    temp_folder user;
    // Must stay below user, since members are initialised in the order of declaration and this one
    // reads user.path.
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};

    void SetUp() override
    {
        register_library_hooks();
        // Runs after the members have set both environment variables, so file system state from
        // before them is not carried into this test.
        file_system_shutdown();
        console_clear();
        // Gives each fixed input its own code from 1000 upwards, clear of the character keys the
        // test sends, such as 'x' and 0x7f. stroke() builds its button code from the same base.
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = 1000u + (unsigned)i;
        // The list ends with a null pointer. Widget positions left by an earlier test are wiped,
        // so that none lies under the window's centre, where each press is made.
        for (int i = 0; editor_hit_list[i]; i++)
            *editor_hit_list[i] = {-1, -1, -1, -1};
        editor_hovered_widget = -1;
        zoom_slider.value = 1, radius_slider.value = 64;
        // Set before the test calls load_track(), because the track has to be loaded in editor
        // mode.
        editor_mode = 1;
        editor_register_hooks();
        track_front_end.window = window;
        track_set_folder("rabbithill");
    }
    // Resets the globals that SetUp and the load filled, so that later tests don't meet this
    // track's folder, window pointer or cached textures, models and shapes.
    void TearDown() override
    {
        track_set_folder(NULL);
        track_front_end.window = NULL;
        editor_mode = 0;
        purge_textures(1);
        purge_models(1);
        free_shape_cache();
        file_system_shutdown();
    }
    // The mouse at the window's centre over ground point (x, z).
    static void aim(float x, float z)
    {
        // The pointer stays in the middle and the camera moves instead, so the ground point under
        // the pointer is the camera's own x and z and needs no projection.
        mouse_position[0] = window->client_width / 2, mouse_position[1] = window->client_height / 2;
        editor_state.camera_x = x, editor_state.camera_z = z;
    }
    // Sends the press only, with no release. The mode is selected first, so the key goes to that
    // mode's handling.
    static void key_at(int mode, int key, float x, float z)
    {
        editor_select_mode(mode);
        aim(x, z);
        editor_key((unsigned)key, 1);
    }
    // A press at (x, z), held steps at each of the points, the release.
    static void stroke(int mode, float x, float z, std::vector<point> path, int steps_each = 1)
    {
        editor_select_mode(mode);
        aim(x, z);
        editor_key(1000u + key_cursor_left, 1);
        // With an empty path no update runs between press and release, which makes the stroke a
        // plain click. The test uses that to select an object or to place a copy.
        for (const point &p : path) {
            aim(p.x, p.z);
            for (int i = 0; i < steps_each; i++)
                editor_update();
        }
        editor_key(1000u + key_cursor_left, 0);
    }
};

TEST_F(EditorObjectsSaved, EditedObjectsComeBackFromTheSavedTrack)
{
    ASSERT_EQ(1, load_track());
    // Strokes change the editor's terrain while snapshot() reads the track's, so the two must be
    // the same object for the edits to show.
    ASSERT_EQ(track_state.terrain, editor_state.terrain);
    const track_snapshot loaded = snapshot();
    // Gates 2 and 6 are used by index below, so at least seven are needed.
    ASSERT_GE(loaded.gates.size(), 7u);
    ASSERT_GE(loaded.billboards.size(), (size_t)track_state.first_editable_billboard + 2);
    // Three editable statues keep the roles apart: the first is duplicated, the second moved, and
    // the last, at least the third, deleted.
    ASSERT_GE(loaded.statues.size(), (size_t)track_state.first_editable_statue + 3);

    // Gates: gate 2 moved and widened; gate 0 no longer a switch point, gate 6 one.
    const checkpoint g2 = loaded.gates[2];
    // The direction is divided by its length because it need not be a unit vector. The handle lies
    // one radius from the centre along it.
    float length = hypotf(g2.direction[0], g2.direction[2]);
    float handle_x = g2.radius * g2.direction[0] / length, handle_z = g2.radius * g2.direction[2] / length;
    stroke(mode_timing_gate, g2.centre[0], g2.centre[2], {{500, 290}});
    // The gate's centre is now at (500, 290), so the handle is grabbed there plus the old offset.
    // Dropping it at (530, 320) makes the offset (30, 30) and the radius about 42.43.
    stroke(mode_timing_gate, 500 + handle_x, 290 + handle_z, {{530, 320}});
    editor_state.selected_gate = 0;
    switch_point_clear();
    editor_state.selected_gate = 6;
    switch_point_set();

    // Billboards: a copy of the first editable one painted at (400, 600), the second deleted.
    int first_board = track_state.first_editable_billboard;
    const billboard source = loaded.billboards[first_board];
    const billboard gone = loaded.billboards[first_board + 1];
    // The click on the source selects it, and the next click, on ground away from it, places a
    // copy of the selection.
    stroke(mode_billboards, source.x, source.z, {});
    ASSERT_EQ(first_board, editor_state.selected_billboard);
    stroke(mode_billboards, 400, 600, {});
    key_at(mode_billboards, 'x', gone.x, gone.z);

    // Statues: the first editable one duplicated at (300, 500), the next moved, the last deleted.
    int first_statue = track_state.first_editable_statue;
    point moved = loaded.statues[first_statue + 1];
    // Read from the loaded snapshot, so it means the statue that was last before the duplicate was
    // added at the end of the list.
    point last = loaded.statues.back();
    stroke(mode_statues, loaded.statues[first_statue].x, loaded.statues[first_statue].z, {});
    ASSERT_EQ(first_statue, editor_state.selected_statue);
    key_at(mode_statues, 'd', 300, 500);
    stroke(mode_statues, moved.x, moved.z, {{moved.x + 7, moved.z - 5}});
    key_at(mode_statues, 0x7f, last.x, last.z);

    // Tiles: a stroke of dirt across the grass.
    tile_slider.value = 0;
    radius_slider.value = 6;
    // The path begins at the pressed point, so the brush gets 32 updates there and another 32 at
    // (200, 120).
    stroke(mode_tilemap_edit, 120, 120, {{120, 120}, {200, 120}}, 32);
    tile_slider.value = 0;
    radius_slider.value = 64;

    // Decals: a trail of copies of the current one laid eastwards, and the second moved.
    ASSERT_EQ(2u, loaded.decals.size());
    stroke(mode_decals, 600, 400, {{605, 400}, {620, 400}, {640, 400}, {660, 400}});
    const decal second = loaded.decals[1];
    stroke(mode_decals, second.x, second.z, {{second.x + 3, second.z - 12}});

    // Taken after the last edit and before the save, so it is exactly what the saved files have to
    // reproduce.
    const track_snapshot edited = snapshot();
    editor_save();
    EXPECT_STREQ("Saved!", editor_state.status);
    unload_track();

    // Makes the second load look its files up afresh, so that it finds the newly saved copies in
    // front of the game data.
    file_system_shutdown();
    ASSERT_EQ(1, load_track());
    const track_snapshot reloaded = snapshot();

    // What the edits made, checked against the loaded track.
    EXPECT_NEAR(500, edited.gates[2].centre[0], 1e-3f);
    EXPECT_NEAR(290, edited.gates[2].centre[2], 1e-3f);
    EXPECT_NEAR(hypotf(30, 30), edited.gates[2].radius, 1e-3f);
    // One copy added and one billboard deleted leave the count unchanged, so the new one is
    // recognised by its place at the end. The statues below balance in the same way.
    EXPECT_EQ(loaded.billboards.size(), edited.billboards.size());
    EXPECT_FLOAT_EQ(400, edited.billboards.back().x);
    EXPECT_EQ(loaded.statues.size(), edited.statues.size());
    EXPECT_NE(loaded.tiles, edited.tiles);
    // The track starts with two decals, so more than four means that the trail laid at least
    // three.
    EXPECT_GT(edited.decals.size(), loaded.decals.size() + 2);
    bool second_moved = false;
    // Searches the whole list, so the check doesn't depend on where the moved decal stands in it.
    for (const decal &d : edited.decals)
        second_moved = second_moved || (d.x == second.x + 3 && d.z == second.z - 12);
    EXPECT_TRUE(second_moved);

    // And everything of it back after the reload.
    ASSERT_EQ(edited.gates.size(), reloaded.gates.size());
    for (size_t i = 0; i < edited.gates.size(); i++) {
        EXPECT_NEAR(edited.gates[i].centre[0], reloaded.gates[i].centre[0], 1e-3f) << i;
        EXPECT_NEAR(edited.gates[i].centre[2], reloaded.gates[i].centre[2], 1e-3f) << i;
        EXPECT_NEAR(edited.gates[i].radius, reloaded.gates[i].radius, 1e-3f) << i;
        // atan2f ignores the length of the vector, so the files have to keep the gate's heading
        // but not the scale of its direction.
        float a = atan2f(edited.gates[i].direction[0], edited.gates[i].direction[2]);
        float b = atan2f(reloaded.gates[i].direction[0], reloaded.gates[i].direction[2]);
        EXPECT_NEAR(a, b, 1e-4f) << i;
    }
    EXPECT_EQ(edited.laps, reloaded.laps);
    // Shows that the switch point edits really changed the sequence. Without this, the equality
    // above would also hold if they had done nothing.
    EXPECT_NE(loaded.laps, reloaded.laps);

    ASSERT_EQ(edited.billboards.size(), reloaded.billboards.size());
    for (size_t i = 0; i < edited.billboards.size(); i++) {
        const billboard &a = edited.billboards[i], &b = reloaded.billboards[i];
        EXPECT_NEAR(a.x, b.x, 1e-3f) << i;
        EXPECT_NEAR(a.z, b.z, 1e-3f) << i;
        EXPECT_NEAR(a.size, b.size, 1e-3f) << i;
        EXPECT_NEAR(a.aspect, b.aspect, 1e-3f) << i;
        EXPECT_NEAR(a.height_above_ground, b.height_above_ground, 1e-3f) << i;
        EXPECT_EQ(a.texture, b.texture) << i;
        EXPECT_EQ(0, memcmp(a.colour, b.colour, 3)) << i;
    }

    ASSERT_EQ(edited.statues.size(), reloaded.statues.size());
    for (size_t i = 0; i < edited.statues.size(); i++) {
        EXPECT_NEAR(edited.statues[i].x, reloaded.statues[i].x, 1e-3f) << i;
        EXPECT_NEAR(edited.statues[i].z, reloaded.statues[i].z, 1e-3f) << i;
        EXPECT_NEAR(edited.statue_angles[i], reloaded.statue_angles[i], 1e-5f) << i;
    }
    EXPECT_NEAR(300, reloaded.statues.back().x, 1e-3f);
    EXPECT_NEAR(500, reloaded.statues.back().z, 1e-3f);

    EXPECT_EQ(edited.tiles, reloaded.tiles);

    ASSERT_EQ(edited.decals.size(), reloaded.decals.size());
    for (size_t i = 0; i < edited.decals.size(); i++) {
        EXPECT_NEAR(edited.decals[i].x, reloaded.decals[i].x, 1e-3f) << i;
        EXPECT_NEAR(edited.decals[i].z, reloaded.decals[i].z, 1e-3f) << i;
        EXPECT_NEAR(edited.decals[i].heading, reloaded.decals[i].heading, 1e-4f) << i;
        EXPECT_NEAR(edited.decals[i].size, reloaded.decals[i].size, 1e-4f) << i;
    }
    // TearDown purges the caches but doesn't unload the track, so that is done here first.
    unload_track();
}

}  // namespace
