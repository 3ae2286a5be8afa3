// Making bikes on the generated data: the example entry's masses and design pose, the
// catalogue fallback, the number plate and its colours, part-name variants and their
// group fallbacks, the maps, all 80 models with nothing left behind, the reset after a
// crash, and names from outside that must not be opened.
#include "bike_fixture.h"
#include "sim/bike_control.h"
#include "support/gl_test.h"

#include "assets/shaders.h"
#include "core/alloc.h"

#include <GL/gl.h>
#include <string.h>
#include <string>

// Every block is recorded, so a test can see what a bike leaves behind.
static scoped_env check_allocations("VK_CHECK_ALLOC", "1");

// Turns the allocator's leak report, which goes to stderr, into text, so that two moments can be
// compared as strings. It depends on the allocation check switched on above. Google Test allows
// only one stderr capture at a time, so this must not be called inside another one.
static std::string live_blocks()
{
    testing::internal::CaptureStderr();
    alloc_report_leaks();
    return testing::internal::GetCapturedStderr();
}

// Without any OpenGL context: no plate is painted, and freeing gives back nothing that
// was not charged (texture_memory_bytes is unsigned and would wrap).
TEST_F(BikeWorld, MakesAndFreesWithoutAContext)
{
    bike_record *bike = create_bike("vz250f(2017)", 3, "12", NULL, NULL, NULL, NULL);
    EXPECT_EQ(0u, bike->plate_texture);
    EXPECT_EQ(3, bike->slot);
    EXPECT_NE(nullptr, bike->frame_model);
    EXPECT_NE(nullptr, bike->rider_shape);
    // Read after the bike is made, so the comparison below covers the freeing alone. The plate
    // texture is 0 here, and giving back memory for it would move the counter.
    uint32_t memory = texture_memory_bytes;
    destroy_bike(bike);
    EXPECT_EQ(memory, texture_memory_bytes);
}

// Bikes built with a 64 by 64 OpenGL window behind them, so plates are really painted and textures
// get non-zero ids. Files written with put stand in for game data and are asked for by their name
// with '@' in front.
class BikeBuild : public bike_world<gl_window_test<64, 64>> {
  protected:
    std::string user_data() { return user.path + "Varnak/"; }
    // A file of the per-user root, which is searched before the game data.
    void put(const std::string &name, const std::string &bytes)
    {
        // Only the root folder is made here. A name with a subfolder in it, such as "skins/...",
        // needs that folder made by the test first.
        make_folders(user_data().c_str());
        write_bytes(user_data() + name, bytes);
    }
    std::string generated(const std::string &name) { return read_bytes(generated_data_dir() + "/" + name); }
    void TearDown() override
    {
        // MapsOnlyWithShaders leaves this global at 1. Without the reset, bikes in later tests
        // would be built with shaders on.
        use_shaders = 0;
        bike_world<gl_window_test<64, 64>>::TearDown();
    }
};

TEST_F(BikeBuild, ExampleEntryMassesAndDesignPose)
{
    bike_record *bike = make("trf450(2018)");
    // The total is the sum of the seven bodies in the table below: 8.3808335 + 1.8229167 + 0.5625
    // + 0.78125 + 0.703125 + 0.703125 + 1.005 = 13.95875.
    EXPECT_NEAR(13.95875, bike->total_mass, 1e-5);
    const struct {
        int body;
        double mass;
    } masses[] = {{bike_frame, 8.3808335},       {bike_rider, 1.8229167},     {bike_front_wheel, 0.5625},
                  {bike_rear_wheel, 0.78125},    {bike_steering, 0.703125},   {bike_lower_fork, 0.703125},
                  {bike_swingarm, 1.005}};
    for (const auto &m : masses) {
        dMass mass;
        dBodyGetMass(bike->bodies[m.body], &mass);
        EXPECT_NEAR(m.mass, mass.mass, 1e-6) << m.body;
        const dReal *position = dBodyGetPosition(bike->bodies[m.body]);
        // Each centre of mass lies in the plane x = 0, so the bike is built without any sideways
        // offset.
        EXPECT_NEAR(0, position[0], 1e-9) << m.body;
    }
    EXPECT_NEAR(4.12, dBodyGetPosition(bike->bodies[bike_rider])[2], 1e-6);
    // The design pose is the zero of every joint: angles and slides are measured from it, so a
    // freshly built bike must read 0 on all of them.
    EXPECT_NEAR(0, dJointGetHingeAngle(bike->joints[bike_front_axle]), 1e-9);
    EXPECT_NEAR(0, dJointGetHingeAngle(bike->joints[bike_rear_axle]), 1e-9);
    EXPECT_NEAR(0, dJointGetHingeAngle(bike->joints[bike_steering_hinge]), 1e-9);
    EXPECT_NEAR(0, dJointGetSliderPosition(bike->joints[bike_fork_slider]), 1e-9);
    EXPECT_NEAR(0, dJointGetHingeAngle(bike->joints[bike_swingarm_pivot]), 1e-9);
    EXPECT_NEAR(0, dJointGetHinge2Angle1(bike->joints[bike_rider_joint]), 1e-9);
    EXPECT_EQ(bike->bodies[bike_rider], dJointGetBody(bike->joints[bike_rider_joint], 0));
    // ODE keeps only the pointer and writes the joint's forces through it on each step, so the
    // feedback has to live in the record for as long as the joint does.
    EXPECT_EQ(&bike->joint_feedback[bike_fork_slider], dJointGetFeedback(bike->joints[bike_fork_slider]));
    EXPECT_EQ(bike->bodies[bike_front_wheel], bike->front_contact.body);
    EXPECT_FLOAT_EQ(0.75f, bike->rear_contact.wheel_radius);
    EXPECT_EQ(16, bike->gate_ticks.capacity);
    // One robot path element is a line_sample: five values of 4 bytes.
    EXPECT_EQ(20, bike->robot_path.element_size);
    EXPECT_FLOAT_EQ(49.0f / 13, bike->final_ratio);
    EXPECT_EQ(60, bike->fork_compression);
    EXPECT_FLOAT_EQ(2 * 650, bike->shock_rebound);
    // Both tick fields start at negative values that no race tick takes, which marks the event as
    // not having happened. The reset after a crash has to restore the same values.
    EXPECT_EQ(-1000000, bike->last_speed_limit_tick);
    EXPECT_EQ(-1, bike->first_bike_contact_tick);
    EXPECT_EQ(1, bike->activity);
    EXPECT_NE(0u, bike->plate_texture);
}

// The first two names are missing from the catalogue and get another model; the third is present
// and must come back unchanged.
TEST_F(BikeBuild, UnknownModelsFallBackByName)
{
    const struct {
        const char *asked, *made;
    } cases[] = {{"tr125x", "tr125"}, {"vz450f(2019)", "gx250f(2018)"}, {"rs50vz", "rs50vz"}};
    for (const auto &c : cases) {
        console_clear();
        bike_record *bike = make(c.asked);
        EXPECT_STREQ(c.made, bike_name(bike));
        std::string message = std::string("bike info for '") + c.asked + "' not found using '" + c.made + "' instead";
        // Checked in both directions: the message has to appear when another model was substituted
        // and must be absent when the asked name was found.
        EXPECT_EQ(strcmp(c.asked, c.made) != 0, console_has(message)) << c.asked;
    }
}

// The plate's top-left texel (away from the outer ring and the digits).
static void plate_texel(uint32_t texture, uint8_t out[4])
{
    // glGetTexImage writes the whole of level 0, so the buffer must hold the full 128 by 128 RGBA
    // plate, 65536 bytes. Being static, it stays off the stack.
    static uint8_t pixels[128 * 128 * 4];
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Row 4, column 4, at 4 bytes a texel: (4 * 128 + 4) * 4 = byte 2064.
    memcpy(out, pixels + (4 * 128 + 4) * 4, 4);
}

TEST_F(BikeBuild, PlateColoursFromTheGraphicsText)
{
    // Finite values are clamped to 0..1 and scaled to bytes with the fraction dropped: 2 gives
    // 255, -1 gives 0, and 0.5 gives 127.5, stored as 127. A tag with too few values or a
    // non-finite one is rejected whole and leaves white. Clamping inf instead would have given
    // 255, 51, 51.
    const struct {
        const char *name, *info;
        uint8_t rgb[3];
    } cases[] = {
        {"platea.png", "[numberbackground:2,-1,0.5]\n", {255, 0, 127}},
        {"plateb.png", "nothing here\n", {255, 255, 255}},
        {"platec.png", "[numberbackground:0.5,0.5]\n", {255, 255, 255}},
        {"plated.png", "[numberbackground:nan,0,0]\n", {255, 255, 255}},
        {"platee.png", "[numberbackground:inf,0.2,0.2]\n", {255, 255, 255}},
        {"platef.png", "[numberbackground:0,0,1]\n", {0, 0, 255}},
    };
    std::string png = generated("wheels.png");
    for (const auto &c : cases) {
        // Each case writes its picture and text under names of its own, so none can pick up the
        // colours of another.
        put(c.name, png);
        put(std::string(c.name) + ".info", c.info);
        bike_record *bike = make("vz250f(2017)", "1", NULL, NULL, (std::string("@") + c.name).c_str());
        ASSERT_NE(0u, bike->plate_texture);
        uint8_t texel[4];
        plate_texel(bike->plate_texture, texel);
        EXPECT_EQ(c.rgb[0], texel[0]) << c.name;
        EXPECT_EQ(c.rgb[1], texel[1]) << c.name;
        EXPECT_EQ(c.rgb[2], texel[2]) << c.name;
    }
}

TEST_F(BikeBuild, NumberIsCutToSevenCharacters)
{
    EXPECT_STREQ("1234567", bike_number(make("vz250f(2017)", "1234567890")));
    // A missing number becomes an empty string, not a null pointer, so the result can be used as
    // text either way.
    EXPECT_STREQ("", bike_number(make("vz250f(2017)", NULL)));
}

TEST_F(BikeBuild, AlternatePartNames)
{
    // The variant is the text between the first two dashes of the texture's file name, its folder
    // ignored: "@trf450v2017-custom-1.png" gives "custom". It is joined with a '-' to the part
    // name, cut at its first dash or else its extension, and the given ending follows:
    // "@trf450v2017_frame" + "-custom" + ".qb".
    const struct {
        const char *name, *texture, *result;
    } cases[] = {
        {"@trf450v2017_frame.qb", "@trf450v2017-custom-1.png", "@trf450v2017_frame-custom.qb"},
        {"@trf450v2017_frame.qb", "@trf450v2017-custom.png", NULL},  // no second '-'
        {"@trf450v2017_frame.qb", "@trf450v2017.png", NULL},
        {"@a.b/frame", "@x-v-1.png", NULL},  // a '/' after the last '.'
        {"@frame", "@x-v-1.png", NULL},      // no '.'
        {"@bikes/x-old_frame.qb", "@x-v-1.png", "@bikes/x-v.qb"},  // stem up to the first '-'
        {"@a/b.qb", "@skins/x-v-1.png", "@a/b-v.qb"},
        {"@a/b.qb", "@sk-ins/x.png", NULL},  // the dashes must follow the last '/'
    };
    for (const auto &c : cases) {
        char *result = alternate_part_name(c.name, c.texture, ".qb");
        if (c.result) {
            EXPECT_STREQ(c.result, result) << c.name << " " << c.texture;
        } else {
            EXPECT_EQ(nullptr, result) << c.name << " " << c.texture;
        }
        // The caller owns the returned name. In the rejected cases this passes a null pointer.
        tracked_free(result);
    }
}

TEST_F(BikeBuild, VariantModelsAndGroupFallbacks)
{
    static const char *const parts[] = {"frame", "fork_upper", "fork_lower", "swingarm", "side_plates", "front_plate"};
    bike_record *works = make("vz250f(2017)", "1", NULL, NULL, "@vz250fv2014-works-1.png");
    // The order must match parts above, since the loop pairs the two arrays by index.
    model_mesh *loaded[6] = {works->frame_model,      works->fork_upper_model,  works->fork_lower_model,
                             works->swingarm_model,   works->side_plates_model, works->front_plate_model};
    // Loading a name again gives the model already loaded, so comparing pointers tells which file
    // a part came from.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(load_model((std::string("@vz250fv2014_") + parts[i] + "-works.qb").c_str()), loaded[i]) << parts[i];
    EXPECT_STREQ("@vz250fv2014-works-1.png", bike_graphics_texture_name(works));

    // A variant without its frame falls back whole; one without only its swingarm has none.
    std::string png = generated("vz250fv2014-works-1.png");
    put("vz250fv2014-noframe-1.png", png);
    put("vz250fv2014-noarm-1.png", png);
    for (const char *part : parts) {
        std::string model = generated(std::string("vz250fv2014_") + part + "-works.qb");
        // Each set gets every part but one: "noframe" lacks the frame, "noarm" the swingarm. The
        // contents are those of the "works" parts; only the names matter here.
        if (strcmp(part, "frame") != 0)
            put(std::string("vz250fv2014_") + part + "-noframe.qb", model);
        if (strcmp(part, "swingarm") != 0)
            put(std::string("vz250fv2014_") + part + "-noarm.qb", model);
    }
    bike_record *no_frame = make("vz250f(2017)", "1", NULL, NULL, "@vz250fv2014-noframe-1.png");
    // The fallback takes the texture along with the models, and the plain swingarm is used even
    // though a "noframe" one exists.
    EXPECT_STREQ("@vz250fv2014.png", bike_graphics_texture_name(no_frame));
    EXPECT_EQ(load_model("@vz250fv2014_frame.qb"), no_frame->frame_model);
    EXPECT_EQ(load_model("@vz250fv2014_swingarm.qb"), no_frame->swingarm_model);
    console_clear();
    bike_record *no_arm = make("vz250f(2017)", "1", NULL, NULL, "@vz250fv2014-noarm-1.png");
    EXPECT_STREQ("@vz250fv2014-noarm-1.png", bike_graphics_texture_name(no_arm));
    // The missing swingarm stays null; the plain model's is not mixed into the variant.
    EXPECT_EQ(nullptr, no_arm->swingarm_model);
    EXPECT_EQ(load_model("@vz250fv2014_frame-noarm.qb"), no_arm->frame_model);
    EXPECT_TRUE(console_has("Warning: Can't load @vz250fv2014_swingarm-noarm.qb"));

    // A texture in a folder finds variant parts beside itself; both names are reported.
    make_folders((user_data() + "skins").c_str());
    put("skins/vz250fv2014-blue-1.png", png);
    for (const char *part : parts)
        if (strcmp(part, "fork_lower") != 0)
            put(std::string("skins/vz250fv2014_") + part + "-blue.qb",
                generated(std::string("vz250fv2014_") + part + "-works.qb"));
    console_clear();
    bike_record *skinned = make("vz250f(2017)", "1", NULL, NULL, "@skins/vz250fv2014-blue-1.png");
    EXPECT_STREQ("@skins/vz250fv2014-blue-1.png", bike_graphics_texture_name(skinned));
    EXPECT_EQ(load_model("@skins/vz250fv2014_frame-blue.qb"), skinned->frame_model);
    // Two failed loads would also compare equal on the line above, so the pointer has to be
    // checked against null as well.
    EXPECT_NE(nullptr, skinned->frame_model);
    EXPECT_EQ(nullptr, skinned->fork_lower_model);
    EXPECT_TRUE(console_has("Warning: Can't load @vz250fv2014_fork_lower-blue.qb or "
                            "@skins/vz250fv2014_fork_lower-blue.qb"));
}

TEST_F(BikeBuild, MapsOnlyWithShaders)
{
    // The flag is read while a bike is being made, so it must be set before each make call.
    use_shaders = 0;
    bike_record *plain = make();
    EXPECT_EQ(0u, plain->graphics_normal_map);
    EXPECT_EQ(0u, plain->graphics_specular_map);
    use_shaders = 1;
    bike_record *shaded = make();
    EXPECT_EQ(load_texture("@vz250fv2014_norm.ppm"), shaded->graphics_normal_map);
    EXPECT_EQ(load_texture("@vz250fv2014_spec.ppm"), shaded->graphics_specular_map);
    EXPECT_NE(0u, shaded->graphics_normal_map);
    // The wheels' maps are PNGs: the ".png" names are tried before the ".ppm" ones.
    EXPECT_EQ(load_texture("@wheels_norm.png"), shaded->wheels_normal_map);
    EXPECT_EQ(load_texture("@wheels_spec.png"), shaded->wheels_specular_map);
    EXPECT_NE(0u, shaded->wheels_normal_map);
    // A variant looks for maps of its own variant only, never the plain model's.
    bike_record *works = make("vz250f(2017)", "1", NULL, NULL, "@vz250fv2014-works-1.png");
    // Shaders are still on here; the maps are 0 because the "works" variant has none under its own
    // name.
    EXPECT_EQ(0u, works->graphics_normal_map);
    EXPECT_EQ(0u, works->graphics_specular_map);
}

TEST_F(BikeBuild, EveryModelBuildsAndLeavesNothingBehind)
{
    // The first round fills the model and texture caches, whose blocks outlive the bikes. Only the
    // second round can therefore demand that memory and live blocks end exactly as they began.
    for (int round = 0; round < 2; round++) {
        std::string blocks_before = live_blocks();
        uint32_t memory_before = texture_memory_bytes;
        console_clear();
        for (int i = 0; bike_catalogue[i]; i++) {
            // The catalogue index doubles as the slot. With no names given, each bike takes the
            // textures of its own catalogue entry.
            bike_record *bike = create_bike(bike_catalogue[i]->model_name, i, "42", NULL, NULL, NULL, NULL);
            SCOPED_TRACE(bike_catalogue[i]->model_name);
            EXPECT_STREQ(bike_catalogue[i]->model_name, bike_name(bike));
            const void *parts[] = {bike->frame_model,      bike->fork_upper_model, bike->fork_lower_model,
                                   bike->swingarm_model,   bike->front_wheel_model, bike->rear_wheel_model,
                                   bike->head_model,       bike->rider_body_model, bike->rider_body_fp_model,
                                   bike->side_plates_model, bike->front_plate_model, bike->rider_plate_model,
                                   bike->frame_shape,      bike->fork_upper_shape, bike->fork_lower_shape,
                                   bike->swingarm_shape,   bike->front_wheel_shape, bike->rear_wheel_shape,
                                   bike->rider_shape};
            for (size_t p = 0; p < sizeof parts / sizeof parts[0]; p++)
                EXPECT_NE(nullptr, parts[p]) << p;
            const uint32_t textures[] = {bike->graphics_texture, bike->wheels_texture, bike->gear_texture,
                                         bike->helmet_texture, bike->plate_texture};
            for (uint32_t texture : textures)
                EXPECT_NE(0u, texture);
            EXPECT_STREQ(bike_catalogue[i]->graphics_texture, bike_graphics_texture_name(bike));
            destroy_bike(bike);
        }
        // Counted over all the models of the round: no file failed to load and no model was
        // replaced by another.
        EXPECT_EQ(0, console_count("Can't load"));
        EXPECT_EQ(0, console_count("not found"));
        if (round == 1) {  // the caches are warm: a bike leaves no block and no charge of its own
            EXPECT_EQ(memory_before, texture_memory_bytes);
            EXPECT_EQ(blocks_before, live_blocks());
        }
    }
}

TEST_F(BikeBuild, ResetAfterACrashSeatsTheRider)
{
    bike_record *bike = make();
    // Attaching a joint to two null bodies takes it out of action, so the rider is loose from the
    // frame. The lines after this disturb the pose, the speed, the counters and the arrays, each
    // with a value the reset has to undo.
    dJointAttach(bike->joints[bike_rider_joint], 0, 0);
    dBodySetPosition(bike->bodies[bike_rider], 5, 0.5, 9);
    dBodySetLinearVel(bike->bodies[bike_frame], 3, 0, -40);
    bike_move(bike, 10, 0, 0);
    bike->crash_timer = 90;
    bike->crash_count = 2;
    bike->rider_down = 1;
    bike->gear = 3;
    bike->throttle = 1;
    bike->finished = 1;
    bike->last_bike_contact_tick = 77;
    bike->last_speed_limit_tick = 5;
    bike->activity = 0.5f;
    int32_t tick = 12;
    growable_array_append(&bike->gate_ticks, &tick);
    bike->front_ruts.points[3].x = 9;
    bike->front_ruts.point_count = 4;
    bike->joint_feedback[2].f1[0] = 8;
    bike_reset_bodies(bike);

    // The rider must again be the joint's first body and the frame its second, as when built,
    // because ODE measures the joint's angles between the two in that order.
    EXPECT_EQ(bike->bodies[bike_rider], dJointGetBody(bike->joints[bike_rider_joint], 0));
    EXPECT_EQ(bike->bodies[bike_frame], dJointGetBody(bike->joints[bike_rider_joint], 1));
    EXPECT_NEAR(0, dJointGetHinge2Angle1(bike->joints[bike_rider_joint]), 1e-9);
    const dReal *rider = dBodyGetPosition(bike->bodies[bike_rider]);
    // The rider was left at x = 15, 5 plus the move by 10. The reset returns to the design
    // position, not to where the bike last stood.
    EXPECT_NEAR(0, rider[0], 1e-6);
    EXPECT_NEAR(4.5, rider[1], 1e-6);
    EXPECT_NEAR(4.12, rider[2], 1e-6);
    EXPECT_NEAR(0, dBodyGetLinearVel(bike->bodies[bike_frame])[2], 1e-12);
    EXPECT_NEAR(3.6, dBodyGetPosition(bike->bodies[bike_frame])[2], 1e-6);
    EXPECT_EQ(0, bike->crash_timer);
    EXPECT_EQ(0, bike->crash_count);
    EXPECT_EQ(0, bike->rider_down);
    EXPECT_EQ(0, bike->gear);
    EXPECT_EQ(0, bike->throttle);
    EXPECT_EQ(0, bike->finished);
    EXPECT_EQ(0, bike->gate_ticks.count);
    EXPECT_EQ(-1, bike->last_bike_contact_tick);
    EXPECT_EQ(-1000000, bike->last_speed_limit_tick);
    EXPECT_EQ(1, bike->activity);
    EXPECT_EQ(0, bike->front_ruts.points[3].x);
    EXPECT_EQ(0, bike->front_ruts.point_count);
    EXPECT_EQ(0, bike->joint_feedback[2].f1[0]);
}

TEST_F(BikeBuild, NamesFromOutsideAreNotOpened)
{
    const std::string long_name = "@" + std::string(4000, 'a') + ".png";
    // An absolute path, a step to the parent folder, a name without the '@', and a well-formed
    // name of 4005 characters.
    const char *hostile[] = {"/etc/passwd", "@../x.png", "zzzz.saf", long_name.c_str()};
    for (const char *name : hostile)
        for (int which = 0; which < 5; which++) {
            console_clear();
            const char *slot[4] = {NULL, NULL, NULL, NULL};
            if (which < 4)
                slot[which] = name;
            bike_record *bike = make("vz250f(2017)", which == 4 ? name : "5", slot[0], slot[1], slot[2], slot[3]);
            SCOPED_TRACE(std::string(name).substr(0, 20) + " in " + std::to_string(which));
            EXPECT_STREQ("@rider_body.png", bike_gear_texture_name(bike));
            EXPECT_STREQ("@rider_head.png", bike_helmet_texture_name(bike));
            EXPECT_STREQ("@vz250fv2014.png", bike_graphics_texture_name(bike));
            EXPECT_STREQ("@wheels.png", bike_wheels_texture_name(bike));
            EXPECT_LE(strlen(bike_number(bike)), 7u);
            // The message is expected only for a texture name without '@' or with "..". The
            // overlong name passes both tests and simply falls back to the default, and a number
            // is plain text, cut to seven characters: "/etc/passwd" becomes "/etc/pa".
            bool refused = which < 4 && (name[0] != '@' || strstr(name, ".."));
            EXPECT_EQ(refused, console_has("only game-data names are read"));
        }
}
