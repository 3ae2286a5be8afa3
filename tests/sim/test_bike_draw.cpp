// Drawing bikes: the rider's lean toward the bars; a bike on the generated track's grid
// seen from behind, and the same whatever culling the frame before left; the parts each
// mode draws; drawing that leaves the simulation as it was; the skinned rider against its
// bones; the robot path's debug squares; and the generated normal maps.
#include "assets/gl_caps.h"
#include "assets/model_cache.h"
#include "assets/model_draw.h"
#include "assets/png_io.h"
#include "assets/shaders.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/growable_array.h"
#include "core/vfile.h"
#include "grid_fixture.h"
#include "rider_pose_fixture.h"
#include "sim/bike_build.h"
#include "sim/bike_draw.h"
#include "sim/bike_record.h"
#include "sim/racing_lines.h"
#include "sim/rider_bones.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/lighting.h"
#include "world/physics_world.h"
#include "world/scene_render.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <initializer_list>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

// Checks what the bike drawing puts on screen and what it must leave alone. The lean test works on
// a plain pose with no window. The others share a fixture that resets the console, lighting, scene
// links and physics world around each test and draws real bikes in a GL window. Most of them judge
// a draw by reading back pixels, triangle counts or GL state, and several run once with fixed
// function and again with the shader programs where the driver has them. Those passes empty the
// caches and load again when the mode matters to the models.
static const int view_width = 800, view_height = 600;

// Moves the rider along the line from the left grip to the left shoulder (both taken at
// x = 0) until they are the given distance apart.
static void set_shoulder_to_grip(rider_pose_input *in, float distance)
{
    // Zeroing x puts both points in the middle plane of their own bodies, so when the two bodies
    // are aligned the move brings the rider no sideways shift.
    const float s_mid[3] = {0, in->shoulders[0][1], in->shoulders[0][2]};
    const float g_mid[3] = {0, in->grips[0][1], in->grips[0][2]};
    float s[3], g[3];
    world_point(in->rider_position, in->rider_rotation, s_mid, s);
    world_point(in->steering_position, in->steering_rotation, g_mid, g);
    float d = dist(s, g);
    // The shoulder ends at g + (s - g) * distance / d. With d = 2 and distance = 1 the factor is
    // -0.5, which carries the rider half the gap toward the grip. The two points must not
    // coincide, since d divides.
    for (int k = 0; k < 3; k++)
        in->rider_position[k] += (s[k] - g[k]) * (distance / d - 1);
}

TEST(RiderLean, PitchesBackAboutTheHip)
{
    // The expected tilt is atan(0.375 * w), where w is 1.25 - distance held to 0..1. At 1.0 ft w
    // is 0.25, at 0.75 ft it is 0.5 (0.375 * 0.5 = 0.1875), and from 0.25 ft down it stays at 1,
    // so 0.1 ft gives the same tilt as 0.25 ft. The 1.2501 case sits just outside the start of the
    // lean.
    struct {
        float distance;
        float tilt;  // radians
    } cases[] = {
        {2.0f, 0}, {1.2501f, 0}, {1.0f, atanf(0.375f * 0.25f)}, {0.75f, atanf(0.1875f)},
        {0.25f, atanf(0.375f)}, {0.1f, atanf(0.375f)},
    };
    for (const auto &c : cases)
        for (float turn : {0.0f, 0.8f}) {
            rider_pose_input in = design_pose();
            const float axis[3] = {0.3f, 0.9f, -0.3f}, about[3] = {0, 2, 3};
            // The axis squares add up to 0.09 + 0.81 + 0.09 = 0.99, so this length makes it a unit
            // vector. The 0.8 turn about a skew axis shows that the lean follows the rider's own
            // axes and not the world's.
            float len = sqrtf(0.99f);
            const float unit[3] = {axis[0] / len, axis[1] / len, axis[2] / len};
            turn_bike(&in, unit, turn, about);
            set_shoulder_to_grip(&in, c.distance);
            // Copied after the turn and the slide, so the differences found below come from the
            // lean alone.
            rider_pose_input before = in;
            float hip[3], hip_after[3];
            world_point(in.rider_position, in.rider_rotation, in.hips[0], hip);

            float w = rider_lean_pitch(&in);
            EXPECT_NEAR(fminf(1, fmaxf(0, 1.25f - c.distance)), w, 1e-5) << c.distance;
            if (c.tilt == 0) {
                // A byte comparison is stricter than a tolerance: even a rotation rebuilt to
                // nearly the same numbers would fail here.
                EXPECT_EQ(0, memcmp(&before, &in, sizeof in)) << c.distance << ": no lean, nothing changes";
                continue;
            }
            // The matrices are stored by rows, so a body axis in world space is a column: elements
            // 1, 4, 7 are the rider's up and 2, 5, 8 its z.
            const float *r0 = before.rider_rotation, *r = in.rider_rotation;
            float y0[3] = {r0[1], r0[4], r0[7]}, z0[3] = {r0[2], r0[5], r0[8]};
            float y[3] = {r[1], r[4], r[7]};
            // The dot product of the old and new up vectors is the cosine of the tilt. Rounding
            // can push it just over 1, where acosf gives NaN, hence the fminf below. The cosine
            // has no sign, so the direction of the lean needs the separate check against the old z
            // axis.
            float cos_tilt = y0[0] * y[0] + y0[1] * y[1] + y0[2] * y[2];
            EXPECT_NEAR(c.tilt, acosf(fminf(1, cos_tilt)), 1e-4) << c.distance;
            EXPECT_GT(y[0] * z0[0] + y[1] * z0[1] + y[2] * z0[2], 0) << c.distance << ": up leans back";
            for (int k = 0; k < 3; k++)
                EXPECT_FLOAT_EQ(r0[3 * k], r[3 * k]) << c.distance << ": x stays";
            // A determinant of 1 rules out a mirrored or scaled matrix, which the checks on single
            // axes could let through.
            float det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                        r[2] * (r[3] * r[7] - r[4] * r[6]);
            EXPECT_NEAR(1, det, 1e-5) << c.distance;
            // The hip is an offset from the rider's origin, so turning the matrix alone would
            // swing it away. It stays in place only if the lean also moves the position to make up
            // for that.
            world_point(in.rider_position, in.rider_rotation, in.hips[0], hip_after);
            EXPECT_LT(dist(hip, hip_after), 1e-5) << c.distance << ": the left hip stays";
        }
}

// ---- drawing real bikes under a (software) OpenGL context ----

class BikeDraw : public gl_window_test<view_width, view_height> {
  protected:
    // Members are built in the order they are declared and destroyed in reverse, so the folder
    // must stand before the variable that takes its path.
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    static int have_shaders;

    static void SetUpTestSuite()
    {
        gl_window_test::SetUpTestSuite();
        // The && makes this exactly 0 or 1, which the tests rely on when they loop to 1 +
        // have_shaders. shaders_init runs only when the driver reports both kinds of shader.
        have_shaders = gl_caps.has_vertex_shader && gl_caps.has_fragment_shader && shaders_init();
    }
    static void TearDownTestSuite()
    {
        // The programs belong to the GL context, so they are freed before the base class tears its
        // side down.
        shaders_free();
        gl_window_test::TearDownTestSuite();
    }
    // The frame and the rider slots the scene is handed, as the race would hand them.
    const int frame_size[2] = {view_width, view_height};
    // The scene reads these through scene_links. A test puts its bike in a slot to have it drawn
    // and sets the slot back to null before destroying the bike, so that the scene is not left
    // with a dead pointer.
    bike_record *rider_slots[scene_rider_slots] = {};
    int rider_slot_kind[scene_rider_slots] = {};

    void SetUp() override
    {
        register_library_hooks();
        file_system_shutdown();
        console_clear();
        lighting_reset();
        ASSERT_EQ(1, physics_world_create());
        // These links point into the fixture object, which lives for one test only. TearDown puts
        // the defaults back so that they don't dangle afterwards.
        scene_links.frame_size = frame_size;
        scene_links.rider_slots = rider_slots;
        scene_links.rider_slot_kind = rider_slot_kind;
        use_shaders = 0;
        reflections_enabled = 1;
        debug_level = 0;
        // GL can hold several error flags and returns one for each call. Draining them here keeps
        // an error left by earlier work from failing this test's own glGetError checks.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override
    {
        for (int s = 0; s < scene_rider_slots; s++)
            rider_slots[s] = NULL;
        scene_links_default();
        use_shaders = 0;
        debug_level = 0;
        unload_track();
        purge_models(1);
        purge_textures(1);
        free_shape_cache();
        physics_world_destroy();
        file_system_shutdown();
    }

    // Programs on or off, with the caches emptied (load the track afterwards): models keep
    // the display lists of the mode they were loaded in.
    static void set_programs(int on)
    {
        purge_models(1);
        purge_textures(1);
        use_shaders = on;
    }

    // Rabbithill loaded with the programs on or off and a bike of that number on its
    // fourth grid place; null when either fails.
    static bike_record *bike_on_rabbithill_grid(int programs, const char *number)
    {
        // On the second pass the track of the first is still loaded. It goes before the caches are
        // emptied, and the new one is loaded after the switch so that its models suit the new
        // mode.
        unload_track();
        set_programs(programs);
        track_set_folder("rabbithill");
        // Grid place 3 is the fourth, counting from 0, so the track needs at least four start
        // gates.
        if (!load_track() || track_state.start_gate_count <= 3)
            return NULL;
        bike_record *bike = create_bike("vz250f(2017)", 0, number, NULL, NULL, NULL, NULL);
        // A bike that cannot be placed is destroyed here, so a null result leaves the caller
        // nothing to free. A bike that is returned belongs to the caller, who must destroy it.
        if (bike && !place_on_start_grid(bike, 3)) {
            destroy_bike(bike);
            return NULL;
        }
        return bike;
    }

    static void body_point(const bike_record *bike, int body, const float p[3], float out[3])
    {
        // ODE writes its own dReal vector, so the point goes through a dVector3 and is then
        // narrowed to the floats the drawing code uses.
        dVector3 w;
        dBodyGetRelPointPos(bike->bodies[body], p[0], p[1], p[2], w);
        out[0] = (float)w[0], out[1] = (float)w[1], out[2] = (float)w[2];
    }
};
int BikeDraw::have_shaders;

TEST_F(BikeDraw, OnTheRabbithillGridFromBehind)
{
    for (int programs = 0; programs < 1 + have_shaders; programs++) {
        SCOPED_TRACE(programs ? "with the programs" : "fixed function");
        bike_record *bike = bike_on_rabbithill_grid(programs, "23");
        ASSERT_NE(nullptr, bike) << "rabbithill loaded and the bike on its fourth grid place";
        if (programs) {
            // The maps are checked only in this pass, as the fixed-function pass has no use for
            // them.
            EXPECT_NE(0u, bike->wheels_normal_map);
            EXPECT_NE(0u, bike->gear_specular_map);
        }

        // 12 ft behind the frame along the bike's heading and 5 ft above the ground there,
        // looking at the frame.
        float h = track_state.start_gate_headings[3];
        const dReal *f = dBodyGetPosition(bike->bodies[bike_frame]);
        // Backwards along the heading is (sin h, cos h) in x and z: at heading 0 the eye lies 12
        // ft along +z. The height stays 0 until the terrain under that very point is known.
        float eye[3] = {(float)f[0] + 12 * sinf(h), 0, (float)f[2] + 12 * cosf(h)};
        eye[1] = (float)terrain_height_at(track_state.terrain, eye[0], eye[2]) + 5;
        float target[3] = {(float)f[0], (float)f[1], (float)f[2]}, M[9];
        ASSERT_EQ(1, scene_look_at(eye, target, M));

        // The ground texture is painted over several frames. Drawing some without a bike first
        // gives the later picture of the empty scene a ground that has had time to fill in near
        // the eye.
        for (int frame = 0; frame < 20; frame++)
            render_scene(eye, M, 90, -1);
        // The empty scene is read while the slot is still null, with the same eye and matrix as
        // the next frame, so the same pixel can be compared in both.
        std::vector<uint8_t> empty = read_window_rgb(view_width, view_height);
        rider_slots[0] = bike;
        rider_slot_kind[0] = 0;
        render_scene(eye, M, 90, -1);
        std::vector<uint8_t> drawn = read_window_rgb(view_width, view_height);
        EXPECT_EQ(GL_NO_ERROR, glGetError());
        // The picture is written in the fixed-function pass alone, so the second pass does not
        // replace it.
        if (!programs) {
            std::string path = std::string(VK_TEST_BINARY_DIR) + "/bike_rabbithill.png";
            EXPECT_EQ(1, png_write_rgb8(path.c_str(), drawn.data(), view_width, view_height)) << path;
        }

        // The rear fender, part of the frame's plastics: the stem's green over red and blue.
        const float fender[3] = {0, 2.9f - 1.98f, 6.1f - 3.6f};
        // The fender point works out at 0.92 ft above and 2.5 ft behind the frame body's origin,
        // +z being the rear of the bike.
        float p[3];
        body_point(bike, bike_frame, fender, p);
        int x, y, green = 0, total = 0;
        ASSERT_TRUE(project_to_window(eye, M, p, view_width, view_height, &x, &y));
        // A patch of 5 by 5 pixels is judged instead of one, so an edge or a highlight cannot
        // decide the result. Of the 25, 25 * 3 / 4 = 18 in whole numbers, so at least 19 must be
        // clearly green.
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++, total++) {
                const uint8_t *c = window_rgb_at(drawn, view_width, view_height, x + dx, y + dy);
                green += c[1] > c[0] + 20 && c[1] > c[2] + 20;
            }
        EXPECT_GT(green, total * 3 / 4) << "at " << x << ", " << y;

        // Above the seat the rider's helmet stands against the sky.
        body_point(bike, bike_rider, bike->definition.rider_head_point, p);
        // The lift is along world y, not the rider's own up.
        p[1] += 0.3f;
        ASSERT_TRUE(project_to_window(eye, M, p, view_width, view_height, &x, &y));
        const uint8_t *sky = window_rgb_at(empty, view_width, view_height, x, y);
        const uint8_t *rider = window_rgb_at(drawn, view_width, view_height, x, y);
        // Without this the next check would prove little: if the empty scene showed a hill here
        // and not sky, the measure of change would rest on the wrong background.
        EXPECT_GT(sky[2], sky[0] + 40) << "sky behind the rider at " << x << ", " << y;
        // The gear is blue too: covered is far from the sky's own colour there.
        int change = 0;
        // Differences are added over the three channels, so a blue helmet on a blue sky still
        // counts when it is darker or less pure, even if no single channel moves far.
        for (int c = 0; c < 3; c++)
            change += abs((int)rider[c] - (int)sky[c]);
        EXPECT_GT(change, 60) << "the rider covers it";

        rider_slots[0] = NULL;
        destroy_bike(bike);
    }
}

// The menus and the HUD's text end a frame with back-face culling off. A frame drawn
// after that must look as one drawn after culling was on: otherwise both faces of the
// two-sided number plates are drawn at one depth and the far one's mirrored digits
// show through wherever rounding lets it win.
TEST_F(BikeDraw, ASceneLooksTheSameWhateverCullingTheLastFrameLeft)
{
    // Counts pixels and not channels, since the || chain gives 0 or 1. The loop runs over the size
    // of a, so an empty a gives 0 whatever b holds, and b must be at least as large as a.
    auto differing = [](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
        int count = 0;
        for (size_t i = 0; i < a.size(); i += 3)
            count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        return count;
    };
    for (int programs = 0; programs < 1 + have_shaders; programs++) {
        SCOPED_TRACE(programs ? "with the programs" : "fixed function");
        bike_record *bike = bike_on_rabbithill_grid(programs, "68");
        ASSERT_NE(nullptr, bike) << "rabbithill loaded and the bike on its fourth grid place";
        rider_slots[0] = bike;
        rider_slot_kind[0] = 1;

        // 5 ft behind the rider's back and a little above it, looking at the back plate.
        float h = track_state.start_gate_headings[3];
        float target[3], M[9];
        body_point(bike, bike_rider, bike->definition.rider_head_point, target);
        target[1] -= 1.0f;
        float eye[3] = {target[0] + 5 * sinf(h), target[1] + 0.5f, target[2] + 5 * cosf(h)};
        ASSERT_EQ(1, scene_look_at(eye, target, M));

        // The ground texture ring paints a tile a frame until it has them all.
        glEnable(GL_CULL_FACE);
        std::vector<uint8_t> before, after;
        // Stops when two frames running are identical, or after 400. The test for an empty first
        // picture is needed because differing() would call it equal to anything. Frame 0 has
        // nothing to compare with, frame 1 gives the first real pair, so at least two frames are
        // drawn.
        for (int frame = 0; frame < 400 && (before.empty() || differing(before, after) != 0); frame++) {
            before = after;
            render_scene(eye, M, 60, -1);
            after = read_window_rgb(view_width, view_height);
        }
        ASSERT_EQ(0, differing(before, after)) << "the ground is painted";
        // Only the culling state changes between the last settled frame and this one, so a pixel
        // that differs can be put down to it.
        glDisable(GL_CULL_FACE);
        render_scene(eye, M, 60, -1);
        EXPECT_EQ(0, differing(after, read_window_rgb(view_width, view_height)))
            << "pixels that differ after culling was left off";

        rider_slots[0] = NULL;
        destroy_bike(bike);
    }
}

// The parts of the bike and rider, each drawn alone for its triangle counts.
enum drawn_part {
    // The order must match the parts table in EachModeDrawsItsParts, which is filled by position.
    // Each value is also a bit number in the sets made by parts_of, and part_count must stay last
    // because it sizes the arrays.
    part_frame, part_fork_upper, part_fork_lower, part_swingarm, part_front_wheel, part_rear_wheel,
    part_rider, part_head, part_front_plate, part_side_plates, part_rider_plate, part_count
};

static unsigned parts_of(std::initializer_list<int> parts)
{
    // Each part sets the bit of its own number: the frame (0) and the swingarm (3) give 1 + 8 = 9.
    unsigned set = 0;
    for (int p : parts)
        set |= 1u << p;
    return set;
}

TEST_F(BikeDraw, EachModeDrawsItsParts)
{
    const unsigned bike_parts = parts_of({part_frame, part_fork_upper, part_fork_lower, part_swingarm,
                                          part_front_wheel, part_rear_wheel, part_front_plate, part_side_plates});
    // With 11 parts this is 2^11 - 1 = 2047, one set bit for each.
    const unsigned everything = (1u << part_count) - 1;
    // From the rider's own eyes the swingarm, rear wheel, head and rider plate are left out. The
    // reflected set below also drops the lower fork and the front wheel.
    const unsigned first_person_lit = parts_of({part_frame, part_fork_upper, part_fork_lower, part_front_wheel,
                                                part_front_plate, part_side_plates});
    const unsigned first_person_reflected = parts_of({part_frame, part_fork_upper, part_front_plate, part_side_plates});
    struct {
        const char *name;
        int mode;
        int crashed;
        int first_person_body;  // the bike keeps its first-person body model
        unsigned lit, reflected;
    } cases[] = {
        {"mode 0", 0, 0, 1, everything, everything},
        {"mode 0 crashed", 0, 1, 1, everything, everything},
        {"mode 1 riding", 1, 0, 1, first_person_lit, first_person_reflected},
        {"mode 1 crashed", 1, 1, 1, bike_parts, bike_parts},
        {"mode 2 with a first-person body", 2, 0, 1, first_person_lit | parts_of({part_rider}),
         first_person_reflected | parts_of({part_rider})},
        {"mode 2 without one", 2, 0, 0, first_person_lit | parts_of({part_rider}),
         first_person_reflected | parts_of({part_rider})},
        {"mode 2 crashed", 2, 1, 1, bike_parts | parts_of({part_rider}), bike_parts | parts_of({part_rider})},
    };

    for (int programs = 0; programs < 1 + have_shaders; programs++) {
        SCOPED_TRACE(programs ? "with the programs" : "fixed function");
        set_programs(programs);
        bike_record *bike = create_bike("trf450(2018)", 0, "7", NULL, NULL, NULL, NULL);
        // Kept aside because the cases set the bike's own pointer to null. It is put back before
        // destroy_bike so that the bike is destroyed in the state it was built in.
        model_mesh *first_person = bike->rider_body_fp_model;
        ASSERT_NE(nullptr, first_person);
        if (programs) {
            // This bike's plastics have a normal map alone: the programs without a specular map.
            EXPECT_NE(0u, bike->graphics_normal_map);
            EXPECT_EQ(0u, bike->graphics_specular_map);
        }
        const dReal *f = dBodyGetPosition(bike->bodies[bike_frame]);
        float eye[3] = {(float)f[0] + 3, (float)f[1] + 2, (float)f[2] + 6};
        memcpy(model_view_position, eye, sizeof eye);
        ASSERT_TRUE(begin_square_frame(10));

        // The triangles of one part drawn alone at its place, lit and reflected.
        float t[9][3], r[9][9];
        // The bone offsets t and rotations r start out unset; the arm, leg and torso calls must
        // fill them before a posed model is drawn.
        rider_pose_input pose;
        rider_pose_gather(bike, &pose);
        pose_rider_arms(&pose, t, r);
        pose_rider_legs(&pose, t, r);
        pose_rider_torso(&pose, t, r);
        const float *centres = &bike->definition.rider_bone_centres[0][0];
        // Measures one model by clearing the global triangle counter, drawing, and returning what
        // was added. These counts become the yardstick for draw_bike, so the draw call here has to
        // be the kind draw_bike would use for that part: posed for the rider's body and plate,
        // rigid for the rest.
        auto alone = [&](const model_mesh *model, int body, int posed, int reflection) {
            if (!model)
                return 0;
            drawn_triangle_count = 0;
            float position[3], rotation[9];
            // Fills position and rotation as well as pushing a GL matrix, which the glPopMatrix
            // below must balance on every path that gets this far.
            push_body_transform(bike->bodies[body], position, rotation);
            if (posed && reflection)
                model_draw_reflective_posed(model, eye, position, rotation, centres, &t[0][0], &r[0][0], 9);
            else if (posed)
                model_draw_lit(model, eye, position, rotation, centres, &t[0][0], &r[0][0], 9);
            else if (reflection)
                model_draw_reflective(model, eye, position, rotation);
            else
                model_draw(model, eye, position, rotation);
            glPopMatrix();
            return drawn_triangle_count;
        };
        struct {
            const model_mesh *model;
            int body, posed;
        } parts[part_count] = {
            {bike->frame_model, bike_frame, 0},          {bike->fork_upper_model, bike_steering, 0},
            {bike->fork_lower_model, bike_lower_fork, 0}, {bike->swingarm_model, bike_swingarm, 0},
            {bike->front_wheel_model, bike_front_wheel, 0}, {bike->rear_wheel_model, bike_rear_wheel, 0},
            {bike->rider_body_model, bike_rider, 1},      {bike->head_model, bike_rider, 0},
            {bike->front_plate_model, bike_steering, 0},  {bike->side_plates_model, bike_frame, 0},
            {bike->rider_plate_model, bike_rider, 1},
        };
        int lit[part_count], reflected[part_count];
        for (int p = 0; p < part_count; p++) {
            // alone() answers 0 for a null model, which would let a part that failed to load pass
            // through the sums unseen.
            ASSERT_NE(nullptr, parts[p].model) << p;
            lit[p] = alone(parts[p].model, parts[p].body, parts[p].posed, 0);
            reflected[p] = alone(parts[p].model, parts[p].body, parts[p].posed, 1);
            EXPECT_GT(lit[p], 0) << p;
        }
        // The generated data has reflective frames, forks, wheel hubs and visors.
        for (int p : {part_frame, part_fork_upper, part_front_wheel, part_rear_wheel, part_head})
            EXPECT_GT(reflected[p], 0) << p;
        int first_person_lit_count = alone(first_person, bike_rider, 1, 0);
        int first_person_reflected_count = alone(first_person, bike_rider, 1, 1);
        // The mode 2 cases tell the two rider bodies apart by their triangles alone. Equal counts
        // would hide the wrong one being drawn.
        ASSERT_NE(first_person_lit_count, lit[part_rider]);

        for (const auto &c : cases) {
            bike->crash_timer = c.crashed ? 300 : 0;
            bike->rider_body_fp_model = c.first_person_body ? first_person : NULL;
            // Only mode 2 swaps the body. When the bike has no first-person model the same mode
            // falls back to the full rider, so the ordinary count is expected.
            int fp = c.mode == 2 && c.first_person_body;
            // The expected total adds the counts of the parts whose bit is set. Since >> binds
            // tighter than &, c.lit >> p & 1 picks out bit p.
            int want_lit = 0, want_reflected = 0;
            for (int p = 0; p < part_count; p++) {
                int l = p == part_rider && fp ? first_person_lit_count : lit[p];
                int q = p == part_rider && fp ? first_person_reflected_count : reflected[p];
                want_lit += c.lit >> p & 1 ? l : 0;
                want_reflected += c.reflected >> p & 1 ? q : 0;
            }
            // The first pass must give the lit total alone and the second the lit plus the
            // reflected, which pins down both sets separately.
            for (int reflections = 0; reflections < 2; reflections++) {
                reflections_enabled = reflections;
                drawn_triangle_count = 0;
                draw_bike(bike, c.mode, eye);
                EXPECT_EQ(want_lit + (reflections ? want_reflected : 0), drawn_triangle_count)
                    << c.name << (reflections ? ", with reflections" : ", lit pass");
            }
        }
        EXPECT_EQ(GL_NO_ERROR, glGetError());
        tova_end_frame(window);
        bike->rider_body_fp_model = first_person;
        destroy_bike(bike);
    }
}

// What unit 1 or 2 holds: its bound texture, or 0 when its texturing is off.
static GLint unit_texture(int unit)
{
    // Texture queries answer for the active unit, so the unit is switched first and unit 0 made
    // active again afterwards. The caller's next query of the bound texture then reads the base.
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // A texture stays bound to a unit after texturing there is turned off, so the binding alone
    // would not show that the unit is out of use.
    GLboolean on = glIsEnabled(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    return on ? bound : 0;
}

TEST_F(BikeDraw, PartMapsChooseTheUnitsAndTheProgram)
{
    if (!have_shaders)
        GTEST_SKIP() << "no GLSL programs on this driver";
    ASSERT_TRUE(begin_square_frame(1));
    // The names get no images. The test compares which name is bound where, and nothing is drawn
    // with them.
    GLuint names[3];
    glGenTextures(3, names);
    const GLuint base = names[0], normal = names[1], specular = names[2];
    // The order of the cases matters: the last comes straight after the one that fills both units,
    // so it passes only if units 1 and 2 are really turned off again.
    struct {
        GLuint normal, specular;
        int program;
        GLint unit1, unit2;
    } cases[] = {
        {0, 0, shader_lit, 0, 0},
        {normal, 0, shader_norm_lit, (GLint)normal, 0},
        {normal, specular, shader_norm_spec_lit, (GLint)normal, (GLint)specular},
        {0, specular, shader_lit, 0, 0},  // a specular map counts only with a normal map
    };
    use_shaders = 1;
    for (const auto &c : cases) {
        bind_part_textures(base, c.normal, c.specular);
        EXPECT_EQ(c.program, shader_programs.bound_index) << c.normal << " " << c.specular;
        EXPECT_EQ(c.unit1, unit_texture(1)) << c.normal << " " << c.specular;
        EXPECT_EQ(c.unit2, unit_texture(2)) << c.normal << " " << c.specular;
        GLint active = 0, bound = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GL_TEXTURE0_ARB, active);
        EXPECT_EQ((GLint)base, bound);
    }
    // Called with a map and then without, so the second call has to turn off the unit that the
    // first turned on.
    bind_reflection_maps(normal);
    EXPECT_EQ(shader_norm_env, shader_programs.bound_index);
    EXPECT_EQ((GLint)normal, unit_texture(1));
    bind_reflection_maps(0);
    EXPECT_EQ(shader_env, shader_programs.bound_index);
    EXPECT_EQ(0, unit_texture(1));

    // Without the programs only the base texture is bound.
    shader_use(shader_fixed);
    use_shaders = 0;
    // A different name serves as the base here. The loop left the old base bound to unit 0, so
    // reusing it could not show that this call binds anything.
    bind_part_textures(specular, normal, specular);
    bind_reflection_maps(normal);
    EXPECT_EQ(shader_fixed, shader_programs.bound_index);
    EXPECT_EQ(0, unit_texture(1));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLint)specular, bound);
    glDeleteTextures(3, names);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
    tova_end_frame(window);
}

// Every value of the seven bodies that a step reads.
struct body_snapshot {
    // All the members are dReal arrays, so there is no padding and memcmp can compare whole
    // snapshots. The rotation takes 12 values because ODE stores it as three rows of four.
    dReal position[3], quaternion[4], rotation[12], linear[3], angular[3];
};

static void snapshot(const bike_record *bike, body_snapshot out[bike_body_count])
{
    // ODE hands out pointers into the live bodies. Copying the values is what makes a later
    // comparison possible.
    for (int b = 0; b < bike_body_count; b++) {
        dBodyID body = bike->bodies[b];
        memcpy(out[b].position, dBodyGetPosition(body), sizeof out[b].position);
        memcpy(out[b].quaternion, dBodyGetQuaternion(body), sizeof out[b].quaternion);
        memcpy(out[b].rotation, dBodyGetRotation(body), sizeof out[b].rotation);
        memcpy(out[b].linear, dBodyGetLinearVel(body), sizeof out[b].linear);
        memcpy(out[b].angular, dBodyGetAngularVel(body), sizeof out[b].angular);
    }
}

TEST_F(BikeDraw, DrawingLeavesEveryBodyAsItWas)
{
    bike_record *bike = create_bike("vz250f(2017)", 0, "5", NULL, NULL, NULL, NULL);
    // The rider turned by an odd rotation and slid forward until its shoulder is 0.2 ft
    // from the grip: the lean at its largest.
    dBodyID rider = bike->bodies[bike_rider];
    dQuaternion q = {0.97, 0.11, -0.17, 0.13};
    // The four numbers are not quite of unit length, and a rotation quaternion has to be.
    dNormalize4(q);
    dBodySetQuaternion(rider, q);
    rider_pose_input pose;
    // The pose is gathered after the turn, because the place of the shoulder depends on it.
    rider_pose_gather(bike, &pose);
    const float s_mid[3] = {0, pose.shoulders[0][1], pose.shoulders[0][2]};
    const float g_mid[3] = {0, pose.grips[0][1], pose.grips[0][2]};
    float s[3], g[3];
    world_point(pose.rider_position, pose.rider_rotation, s_mid, s);
    world_point(pose.steering_position, pose.steering_rotation, g_mid, g);
    float d = dist(s, g);
    const dReal *p = dBodyGetPosition(rider);
    // Moving the rider by 1 - 0.2 / d of the gap leaves 0.2 ft. With d = 2 it goes 0.9 of the way,
    // or 1.8 ft. That is under the 0.25 ft at which the lean reaches its full weight.
    dBodySetPosition(rider, p[0] + (g[0] - s[0]) * (1 - 0.2 / d), p[1] + (g[1] - s[1]) * (1 - 0.2 / d),
                     p[2] + (g[2] - s[2]) * (1 - 0.2 / d));
    for (int b = 0; b < bike_body_count; b++) {
        // The speeds vary with the body's index, so values written to the wrong body would show as
        // well.
        dBodySetLinearVel(bike->bodies[b], 3.3 + b, -1.7, -25.1);
        dBodySetAngularVel(bike->bodies[b], 0.3, 2.1 - b, -0.7);
    }
    // The earlier pose is a copy from before the slide and must be gathered again. A weight of 1
    // then proves that drawing has a full lean to apply, the case in which writing the leaned pose
    // back to the body would show.
    rider_pose_gather(bike, &pose);
    ASSERT_FLOAT_EQ(1, rider_lean_pitch(&pose));

    body_snapshot before[bike_body_count], after[bike_body_count];
    snapshot(bike, before);
    memcpy(model_view_position, g, sizeof g);
    const float eye[3] = {g[0] + 4, g[1] + 1, g[2] + 8};
    ASSERT_TRUE(begin_square_frame(10));
    for (int programs = 0; programs < 1 + have_shaders; programs++) {
        use_shaders = programs;
        for (int mode = 0; mode < 3; mode++)
            draw_bike(bike, mode, eye);
    }
    use_shaders = 0;
    tova_end_frame(window);
    snapshot(bike, after);
    for (int b = 0; b < bike_body_count; b++)
        EXPECT_EQ(0, memcmp(&before[b], &after[b], sizeof before[b])) << "body " << b;
    destroy_bike(bike);
}

TEST_F(BikeDraw, SkinnedRiderHoldsTheGripsAndStandsOnTheFeet)
{
    bike_record *bike = create_bike("vz250f(2017)", 0, "5", NULL, NULL, NULL, NULL);
    model_mesh *model = bike->rider_body_model;
    ASSERT_NE(nullptr, model);
    const float *centres = &bike->definition.rider_bone_centres[0][0];
    struct {
        const char *name;
        float turn;
        float lift;  // ft the rider rises off the seat
    } cases[] = {{"design pose", 0, 0}, {"turned", 1.3f, 0}, {"standing on the pegs", -0.6f, 0.4f}};
    for (const auto &c : cases) {
        rider_pose_input pose;
        // Gathered afresh for each case, since the turn, the lift and the lean all change the
        // copy.
        rider_pose_gather(bike, &pose);
        const float up[3] = {0, 1, 0}, about[3] = {0, 0, 3};
        turn_bike(&pose, up, c.turn, about);
        // Only the rider's body rises. The grips and feet stay where they were, so the limbs have
        // to reach further to meet them.
        pose.rider_position[1] += c.lift;
        // The lean changes the rider's position and rotation, which the pose functions read, so it
        // has to come before them.
        rider_lean_pitch(&pose);
        float t[9][3], r[9][9];
        pose_rider_arms(&pose, t, r);
        pose_rider_legs(&pose, t, r);
        pose_rider_torso(&pose, t, r);
        for (model_mesh *mesh = model; mesh; mesh = mesh->next)
            if (mesh->bone_count > 0)
                mesh_skin_always(mesh, centres, &t[0][0], &r[0][0]);

        // The gloves and boots: boxes that move with one bone alone, the grips' and feet's
        // bones. Their centres after skinning.
        const int bones[4] = {bone_left_forearm, bone_right_forearm, bone_left_shin, bone_right_shin};
        // Sums and counts for four boxes: the left and right glove, then the left and right boot,
        // in the order of the bones above.
        float sum[4][3] = {}, count[4] = {};
        for (model_mesh *mesh = model; mesh; mesh = mesh->next) {
            if (mesh->bone_count == 0)
                continue;
            // There are four weights and four bone indices for each vertex. A first weight of
            // exactly 1 means that this bone alone moves it, which leaves out the blended vertices
            // along the limb.
            for (int v = 0; v < mesh->vertex_count; v++)
                for (int k = 0; k < 4; k++)
                    if (mesh->weights[v * 4] == 1.0f && mesh->bone_indices[v * 4] == bones[k] &&
                        mesh->kind == 20.0f) {
                        for (int i = 0; i < 3; i++)
                            sum[k][i] += mesh->positions[v * 3 + i];
                        count[k]++;
                    }
        }
        float grips[2][3];
        world_point(pose.steering_position, pose.steering_rotation, pose.grips[0], grips[0]);
        world_point(pose.steering_position, pose.steering_rotation, pose.grips[1], grips[1]);
        for (int k = 0; k < 4; k++) {
            // Stops the test before a division by zero when no vertex matched.
            ASSERT_GT(count[k], 0) << c.name << ", box " << k;
            float centre[3] = {sum[k][0] / count[k], sum[k][1] / count[k], sum[k][2] / count[k]};
            // The feet are used as world points directly, while the grips had to be taken through
            // the steering body first. Indices 2 and 3 stand for feet 0 and 1.
            if (k < 2)
                EXPECT_LT(dist(centre, grips[k]), 0.15f) << c.name << ", glove " << k;
            else
                EXPECT_LT(dist(centre, pose.feet[k - 2]), 0.25f) << c.name << ", boot " << k - 2;
        }
    }
    destroy_bike(bike);
}

TEST_F(BikeDraw, RobotPathSquaresAtTheDeepestDebugLevel)
{
    bike_record *bike = create_bike("vz250f(2017)", 0, "5", NULL, NULL, NULL, NULL);
    // Seen from above: world x to the right, -z up the window; the samples lie at y = -5
    // inside the view's depth, the bike itself above the eye and out of it.
    const float eye[3] = {0, 0, 0};
    debug_level = 2;
    // The target is white and the others grey, with blue raised to full where the speed is below
    // zero. A speed of exactly 0 stays grey.
    struct {
        float x, z, speed;
        int target;
        uint8_t r, g, b;
    } samples[] = {
        {-7, -6, 20, 0, 127, 127, 127}, {-3.5f, -6, -4, 0, 127, 127, 255}, {0, -6, 15, 1, 255, 255, 255},
        {3.5f, -6, 0, 0, 127, 127, 127}, {7, -6, -30, 0, 127, 127, 255},
    };
    // The second round empties the path but leaves path_target at 2 from the first, so it also
    // shows that a target without samples draws nothing.
    for (int with_path = 1; with_path >= 0; with_path--) {
        bike->robot_path.count = 0;
        if (with_path)
            for (int k = 0; k < 5; k++) {
                line_sample s = {samples[k].x, -5, samples[k].z, samples[k].speed, 0};
                growable_array_append(&bike->robot_path, &s);
                if (samples[k].target)
                    bike->path_target = k;
            }
        ASSERT_TRUE(begin_square_frame(10));
        // The dark red reads back as 64 (0.25 * 255 = 63.75). It is neither the black of the rim
        // nor one of the square colours, so bare background cannot be taken for a square.
        glClearColor(0.25f, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Turning by 90 degrees about x sends world y to view z, so the samples at y = -5 lie 5 ft
        // in front of the eye.
        glRotatef(90, 1, 0, 0);
        draw_bike(bike, 0, eye);
        EXPECT_EQ(GL_NO_ERROR, glGetError());
        std::vector<uint8_t> frame = read_window_rgb(view_width, view_height);
        tova_end_frame(window);
        // Maps the view's -10..10 on to the window, with row 0 at the top. The sample at x = -7, z
        // = -6 falls at 0.15 * 800 = 120 across and 0.2 * 600 = 120 down.
        auto at = [&](float x, float z) {
            int px = (int)((x + 10) / 20 * view_width), py = (int)((z + 10) / 20 * view_height);
            return window_rgb_at(frame, view_width, view_height, px, py);
        };
        for (const auto &s : samples) {
            // 1.25 ft is 50 pixels to the right, outside the coloured square but still nearer to
            // it than to the next sample 3.5 ft away.
            const uint8_t *centre = at(s.x, s.z), *rim = at(s.x + 1.25f, s.z);
            if (with_path) {
                EXPECT_NEAR(s.r, centre[0], 2) << s.x;
                EXPECT_NEAR(s.g, centre[1], 2) << s.x;
                EXPECT_NEAR(s.b, centre[2], 2) << s.x;
                EXPECT_EQ(0, rim[0] + rim[1] + rim[2]) << s.x << ": the black square around it";
            } else {
                EXPECT_EQ(64, centre[0]) << s.x;
                EXPECT_EQ(64, rim[0]) << s.x;
            }
        }
    }
    destroy_bike(bike);
}

TEST_F(BikeDraw, GeneratedNormalMapsHoldUnitNormals)
{
    for (const char *stem : {"@wheels", "@rider_body", "@rider_head", "@trf450v2017"}) {
        uint8_t *pixels = NULL;
        char *info = NULL;
        int width = 0, height = 0, depth = 0;
        ASSERT_EQ(1, png_read_texture((std::string(stem) + "_norm.png").c_str(), &pixels, &width, &height, &depth,
                                      &info))
            << stem;
        int bumped = 0;
        // depth is the step in bytes from one texel to the next, and only the first three are
        // read, so an alpha channel would be passed over.
        for (int k = 0; k < width * height; k++) {
            float n[3];
            for (int c = 0; c < 3; c++)
                n[c] = pixels[k * depth + c] / 127.5f - 1;
            // A byte maps to -1..1: 0 gives -1, 255 gives 1 and 128 about 0.004. Rounding to bytes
            // keeps the length from being exactly 1, which the 0.02 allows for.
            ASSERT_NEAR(1, sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 0.02f) << stem << " texel " << k;
            ASSERT_GT(n[2], 0.3f) << stem << " texel " << k;
            // A texel counts as bumped when its x or y byte is at most 114 or at least 141, since
            // 0.1 * 127.5 = 12.75 either side of 127.5. More than one row's worth of them is asked
            // for.
            bumped += fabsf(n[0]) > 0.1f || fabsf(n[1]) > 0.1f;
        }
        EXPECT_GT(bumped, width) << stem << ": not flat";
        tracked_free(pixels);
        tracked_free(info);
    }
}
