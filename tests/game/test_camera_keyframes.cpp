// Camera keyframes: where add puts a keyframe, which one delete takes, the orientation
// made from yaw and pitch, and keycam files written and read back in a per-user folder.
#include "core/console.h"
#include "core/vfile.h"
#include "game/camera_keyframes.h"
#include "game/cameras.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <math.h>
#include <vector>

// The list of keyframes, the free camera, the field of view slider and the current tick are
// globals that keyframe_add reads or changes, so SetUp gives each one that matters a known state
// before a test runs.
class Keyframes : public ::testing::Test {
  protected:
    // user must stay declared first: members are built in declaration order, and both the keycam
    // root and the environment variable take their path from it.
    temp_folder user;
    std::string user_root = user.file("Varnak/");
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};

    void SetUp() override
    {
        file_system_shutdown();
        make_folders((user_root + "keycam").c_str());
        // The list outlives a test, so it is freed before it is set up again with the element
        // size. Each test then starts with no keyframes.
        growable_array_free(&camera_keyframes);
        ASSERT_EQ(1, growable_array_init(&camera_keyframes, sizeof(camera_keyframe)));
        free_camera = track_camera();
        fov_slider.value = 90;
    }
    void TearDown() override
    {
        growable_array_free(&camera_keyframes);
        file_system_shutdown();
    }
    // Adds a keyframe at tick whose x marks it.
    void add(int tick, float x)
    {
        // keyframe_add takes no arguments. It reads the tick from the session and the position
        // from the free camera, so both are set first.
        race_session.current_tick = tick;
        free_camera.x = x;
        keyframe_add();
    }
    std::vector<int> ticks()
    {
        std::vector<int> out;
        for (int i = 0; i < camera_keyframes.count; i++)
            out.push_back(((camera_keyframe *)growable_array_at(&camera_keyframes, i))->tick);
        return out;
    }
    camera_keyframe *at(int i) { return (camera_keyframe *)growable_array_at(&camera_keyframes, i); }
    std::string keycam(const std::string &name) { return user_root + "keycam/" + name; }
};

TEST_F(Keyframes, AddKeepsTickOrderAndEqualTicksInOrderTaken)
{
    // The list grows as 300, then 100 300, then 100 300 300, then 100 200 300 300. A new keyframe
    // goes behind those of its own tick, so x = 5 stands after x = 2 and x = 3 after x = 1.
    add(300, 1);
    add(100, 2);
    add(300, 3);
    add(200, 4);
    add(100, 5);
    ASSERT_EQ((std::vector<int>{100, 100, 200, 300, 300}), ticks());
    float xs[] = {2, 5, 4, 1, 3};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(xs[i], at(i)->position[0]) << i;
    EXPECT_EQ(90.0f, at(0)->field_of_view);
}

TEST_F(Keyframes, DeleteNearestTable)
{
    // At t = 150 the distances are 50 and 150, so tick 100 goes. At t = 200 both are 100 and the
    // earlier keyframe goes. At 50 and 400 the time lies outside the list and the end nearest to
    // it goes.
    struct {
        int t;
        int left;  // the tick that stays
    } cases[] = {{150, 300}, {200, 300}, {250, 100}, {50, 300}, {400, 100}};
    for (auto c : cases) {
        // Setting the count to 0 empties the list but keeps its storage, so the next add works
        // without another init.
        camera_keyframes.count = 0;
        add(100, 0);
        add(300, 0);
        race_session.current_tick = c.t;
        keyframe_delete_nearest();
        EXPECT_EQ(std::vector<int>{c.left}, ticks()) << "t = " << c.t;
    }
    // There is no limit on the distance: a lone keyframe 4900 ticks away is still taken.
    camera_keyframes.count = 0;
    add(100, 0);
    race_session.current_tick = 5000;
    keyframe_delete_nearest();
    EXPECT_EQ(0, camera_keyframes.count);
}

TEST_F(Keyframes, YawAndPitchMakeTheQuaternion)
{
    // The quaternion is stored x, y, z, w. Yaw turns about y and pitch about x, so a quarter turn
    // puts sin(pi / 4) = 0.7071 in that axis and cos(pi / 4) in w.
    struct {
        float yaw, pitch;
        float q[4];
    } cases[] = {
        {(float)M_PI / 2, 0, {0, 0.70710677f, 0, 0.70710677f}},
        {0, (float)M_PI / 2, {0.70710677f, 0, 0, 0.70710677f}},
        {0, 0, {0, 0, 0, 1}},
    };
    for (auto c : cases) {
        camera_keyframes.count = 0;
        free_camera.yaw = c.yaw;
        free_camera.pitch = c.pitch;
        add(0, 0);
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(c.q[k], at(0)->quaternion[k], 1e-6) << c.yaw << " " << c.pitch << " " << k;
    }
}

TEST_F(Keyframes, WriteThenReadKeepsFourAndTwoDecimals)
{
    free_camera.y = 12.345678f;
    free_camera.yaw = 0.3f;
    fov_slider.value = 72.456;
    add(640, 1.23456f);
    add(1280, -7.5f);
    // Spaces around the name are dropped and the one inside it stays, so the file is called "path
    // one".
    ASSERT_EQ(1, keyframes_write("  path one  "));
    ASSERT_TRUE(file_exists(keycam("path one")));
    EXPECT_FALSE(file_exists(keycam("path one.part")));
    std::string text = read_bytes(keycam("path one"));
    // The fields are position, quaternion, field of view and tick. Yaw 0.3 gives sin 0.15 = 0.1494
    // and cos 0.15 = 0.9888, and 72.456 is rounded to 72.46. The text must start at offset 0, with
    // no header before it.
    EXPECT_EQ(0u, text.find("1.2346 12.3457 0.0000 0.0000 0.1494 -0.0000 0.9888 72.46 640\n")) << text;

    camera_keyframes.count = 0;
    ASSERT_EQ(1, keyframes_read("path one"));
    ASSERT_EQ((std::vector<int>{640, 1280}), ticks());
    EXPECT_FLOAT_EQ(1.2346f, at(0)->position[0]);
    EXPECT_FLOAT_EQ(72.46f, at(0)->field_of_view);
    EXPECT_FLOAT_EQ(-7.5f, at(1)->position[0]);
}

TEST_F(Keyframes, ReadEdgeCases)
{
    const char *a = "1 2 3 0 0 0 1 90 300\n", *b = "4 5 6 0 0 0 1 90 100\n", *c = "7 8 9 0 0 0 1 90 300\n";
    // A bad line ends the reading with 0, but the keyframes before it stay: in nan_field the good
    // line for tick 300 is never reached. An empty line counts as bad, while an empty file is a
    // valid list of none. short_line also shows that the old list is cleared, since the case
    // before it left tick 100.
    struct {
        const char *name;
        std::string text;
        int result;
        std::vector<int> ticks;
    } cases[] = {
        {"unsorted", std::string(a) + b + c, 1, {100, 300, 300}},
        {"trailing_empty", std::string(b) + a + "\n", 0, {100, 300}},
        {"nan_field", std::string(b) + "nan 5 6 0 0 0 1 90 100\n" + a, 0, {100}},
        {"inf_fov", std::string(b) + "4 5 6 0 0 0 1 inf 100\n", 0, {100}},
        {"short_line", "1 2 3 0 0 0 1 90\n", 0, {}},
        {"empty", "", 1, {}},
    };
    for (auto &k : cases) {
        write_bytes(keycam(k.name), k.text);
        EXPECT_EQ(k.result, keyframes_read(k.name)) << k.name;
        EXPECT_EQ(k.ticks, ticks()) << k.name;
    }
    // The two keyframes of tick 300 keep the file's order.
    write_bytes(keycam("unsorted"), std::string(a) + b + c);
    keyframes_read("unsorted");
    EXPECT_EQ(1.0f, at(1)->position[0]);
    EXPECT_EQ(7.0f, at(2)->position[0]);
}

TEST_F(Keyframes, RefusedNamesLeaveTheListAndTouchNothing)
{
    add(100, 1);
    // Unlike a file with a bad line, a name that is refused or not found must not clear the list
    // first.
    for (const char *name : {"", "   ", "missing", "../../x", "../escape", "a/../../b"}) {
        EXPECT_EQ(0, keyframes_read(name)) << name;
        EXPECT_EQ(std::vector<int>{100}, ticks()) << name;
    }
    for (const char *name : {"", "  ", "../escape", "../../x"})
        EXPECT_EQ(0, keyframes_write(name)) << name;
    // From the keycam folder, "../escape" would land here, one level up.
    EXPECT_FALSE(file_exists(user_root + "escape"));
    EXPECT_FALSE(file_exists(user.path + "x"));
}

// The text goes to a part file first, so a failure there never reaches the file that already has
// the name.
TEST_F(Keyframes, FailedWriteKeepsTheOldFile)
{
    add(100, 1);
    write_bytes(keycam("kept"), "old\n");
    // A folder where the part file would go makes the write fail.
    make_folders((user_root + "keycam/kept.part").c_str());
    EXPECT_EQ(0, keyframes_write("kept"));
    EXPECT_EQ("old\n", read_bytes(keycam("kept")));
}
