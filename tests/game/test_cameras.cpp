// Where the cameras stand and how the spectator cameras move: the chase eye by speed and
// over a crest, the orbit, the smoothed ground height, the aim of a TV camera, its auto
// zoom, switching by the next gate, the dab toggle and the free camera's flight.
#include "game/cameras.h"
#include "game/frame_loop.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "sim/bike_control.h"
#include "sim/bike_record.h"
#include "tests/sim/bike_fixture.h"
#include "world/terrain_fixture.h"
#include "world/track.h"
#include "world/views.h"

#include <gtest/gtest.h>
#include <math.h>
#include <ode/ode.h>
#include <random>

namespace {

// One step is 1/128 s, so loops of 128 steps below stand for one second.
const float pi = (float)M_PI, dt = 1.0f / 128;

// An angle into -pi..pi.
float wrapf(float a)
{
    // Going through sine and cosine removes whole turns without a loop: 1.17 pi comes back as
    // about -0.83 pi.
    return atan2f(sinf(a), cosf(a));
}

// One bike sits in slot 0 and is the one followed. The camera functions find it, the terrain and
// the settings through globals, so whatever a test changes there has to be put back in TearDown.
class Cameras : public BikeWorld {
  protected:
    bike_record *bike = NULL;
    dBodyID body = NULL;
    float c[3];  // the chase centre in the world

    void SetUp() override
    {
        BikeWorld::SetUp();
        cameras_reset();
        loop_hooks_default();
        bike = make();
        body = bike_main_body(bike);
        rider_slots[0] = bike;
        rider_slot_kind[0] = 2;
        followed_slot = 0;
        paused = 0;
        dVector3 p;
        // chase_centre is given relative to the body, so ODE turns it into a world point for the
        // bike's present position and rotation.
        dBodyGetRelPointPos(body, chase_centre[0], chase_centre[1], chase_centre[2], p);
        c[0] = (float)p[0], c[1] = (float)p[1], c[2] = (float)p[2];
    }
    void TearDown() override
    {
        rider_slots[0] = NULL;
        // A test that makes a terrain field frees it itself. Dropping the pointer here keeps the
        // next test from reading freed heights.
        track_state.terrain = NULL;
        rigid_camera_choice.current = 0;
        cameras_reset();
        BikeWorld::TearDown();
    }
    // The eye's horizontal direction from the chase centre.
    std::vector<float> eye_direction(int local_player)
    {
        float eye[3], centre[3];
        EXPECT_EQ(1, chase_eye(bike, local_player, eye, centre));
        // Height is left out and the length divided away, so only the side the eye stands on is
        // compared. The eye must not be straight above the centre, or d would be 0.
        float dx = eye[0] - centre[0], dz = eye[2] - centre[2], d = sqrtf(dx * dx + dz * dz);
        return {dx / d, dz / d};
    }
};

void expect_direction(const std::vector<float> &want, const std::vector<float> &got)
{
    // The wanted direction may have any length, which lets a table give an unscaled sum such as
    // {-10, 0.5}.
    float length = sqrtf(want[0] * want[0] + want[1] * want[1]);
    EXPECT_NEAR(want[0] / length, got[0], 1e-4f);
    EXPECT_NEAR(want[1] / length, got[1], 1e-4f);
}

TEST_F(Cameras, ChaseEyeFollowsTheHeadingSlowlyAndTheTravelFast)
{
    // The bike faces -z; it slides along +x. Behind the heading is +z, behind the
    // travel -x; at 20 ft/s the direction is half way from the heading to the velocity.
    struct {
        // At 20 ft/s half the heading (0, -1) plus half the velocity (20, 0) is (10, -0.5), and
        // behind that is (-10, 0.5). Up to 10 ft/s the heading alone counts, and from 30 ft/s the
        // travel alone. The rigid choice keeps the eye behind the heading at both speeds tried.
        float speed;
        int rigid;
        std::vector<float> behind;
    } cases[] = {
        {0, 0, {0, 1}},  {5, 0, {0, 1}},     {10, 0, {0, 1}}, {20, 0, {-10, 0.5f}},
        {30, 0, {-1, 0}}, {45, 0, {-1, 0}}, {20, 1, {0, 1}}, {45, 1, {0, 1}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.speed << " ft/s rigid " << k.rigid);
        rigid_camera_choice.current = k.rigid;
        dBodySetLinearVel(body, k.speed, 0, 0);
        expect_direction(k.behind, eye_direction(1));
        float eye[3], centre[3];
        chase_eye(bike, 1, eye, centre);
        float dx = eye[0] - centre[0], dz = eye[2] - centre[2];
        // Speed only turns the eye around the centre. The horizontal distance and the height above
        // the centre stay at their slider values.
        EXPECT_NEAR(third_person_distance_slider.value, sqrtf(dx * dx + dz * dz), 1e-4);
        EXPECT_NEAR(centre[1] + third_person_height_slider.value, eye[1], 1e-4);
    }
    // Another rider is seen from the orbit, whatever its speed.
    orbit_angle = pi / 2;
    // The angle is measured from +z toward +x, so pi / 2 puts the eye on the +x side. The bike
    // still slides at 45 ft/s here, which must have no effect.
    expect_direction({1, 0}, eye_direction(0));
}

TEST_F(Cameras, ChaseEyeStandsFiveFeetAboveTheSmoothedGroundOverACrest)
{
    // A ridge 40 ft high along x = 40 under the eye; the bike stands below its top.
    terrain_field *field = make_test_field(7, 1, [](int x, int) { return x >= 38 && x <= 42 ? 40.0f : 0.0f; });
    track_state.terrain = field;
    orbit_angle = 0;
    orbit_distance = 10;
    dBodySetPosition(body, 40, 3, 30);
    float eye[3], centre[3];
    ASSERT_EQ(1, chase_eye(bike, 0, eye, centre));
    EXPECT_NEAR(40, eye[0], 1e-3f);
    // The radius of 10 ft reaches past both sides of the ridge, so the smoothed ground is lower
    // than its 40 ft top. The same radius is needed here as in chase_eye for the heights to agree.
    float ground = terrain_clearance_height(field, eye[0], eye[2], 10);
    // This checks the setup: if the orbit were higher than the crest, the next line would not test
    // the ground rule.
    EXPECT_GT(ground + 5, centre[1] + orbit_height) << "the crest is higher than the orbit";
    EXPECT_FLOAT_EQ(ground + 5, eye[1]);
    // A bike thrown out of the world still gives an eye above ground.
    dBodySetPosition(body, NAN, NAN, 1e30);
    ASSERT_EQ(1, chase_eye(bike, 0, eye, centre));
    EXPECT_TRUE(isfinite(eye[1]));
    free_test_field(field);
}

TEST_F(Cameras, OrbitWrapsKeepsItsDistanceAndClimbsWithShift)
{
    view_mode = view_chase;
    // In the control array, index 0 is steer, 1 is nearer or throttle, 2 is away or brake, 4 is
    // shift and 6 is the dab. The tests below use the same places.
    float steer_right[9] = {1};
    for (int step = 0; step < 600; step++) {
        spectator_controls(steer_right);
        ASSERT_LE(orbit_angle, pi);
        ASSERT_GE(orbit_angle, -pi);
    }
    // Each step turns the orbit by pi / 512, so 600 steps make 1.17 pi. That is past the limit and
    // must come back as a negative angle.
    EXPECT_NEAR(wrapf(600 * pi / 512), orbit_angle, 1e-4f);
    float nearer[9] = {0, 1};
    for (int step = 0; step < 1000; step++)
        spectator_controls(nearer);
    EXPECT_FLOAT_EQ(0.25f, orbit_distance) << "never below 0.25 ft";
    float away[9] = {0, 0, 1};
    spectator_controls(away);
    // The distance moves by 1/64 ft a step, which is 2 ft a second, and leaves the lower limit at
    // once when the control is reversed.
    EXPECT_FLOAT_EQ(0.25f + 1.0f / 64, orbit_distance);
    float shift[9] = {0, 0, 0, 0, -1};
    for (int step = 0; step < 128; step++)
        spectator_controls(shift);
    EXPECT_NEAR(4, orbit_height, 1e-4f) << "one second of shift down";
}

// A recorded or replayed frame may hold nothing of real time: the TV ticker scrolls by
// the game clock, which only the frames advance.
TEST(CameraLinks, TheTickerScrollsByTheGameClock)
{
    cameras_install();
    // The two clocks get different values, so the value read through the link tells which of them
    // it points to.
    game_clock = 7.5;
    frame_clock = 123456.25;  // the real time at the end of the last wait
    ASSERT_TRUE(views_links.frame_clock);
    EXPECT_EQ(7.5, *views_links.frame_clock);
    game_clock = frame_clock = 0;
}

// A point within r of the place weighs 1, one between r and r + s weighs r + s minus its distance,
// and one beyond weighs 0. The result is the weighted mean of the heights. The grid spacing s is 1
// ft here.
TEST(TerrainClearance, WeightsInsideTheRadiusInTheBandAndBeyond)
{
    // A spike of 100 at (10, 10) on flat ground, a wall of 7 along x = 0 .. 2 and of 9 at
    // the far edge.
    terrain_field *field = make_test_field(7, 1, [](int x, int z) {
        return x == 10 && z == 10 ? 100.0f : x <= 2 ? 7.0f : x >= 126 ? 9.0f : 0.0f;
    });
    // With r + s = 1.5 a corner neighbour weighs about 0.086. On the spike the weights add up to 1
    // + 2 + 0.343 = 3.343, which gives 100 / 3.343 = 29.9. One foot beside it the spike weighs a
    // half and gives 15.0.
    const float diagonal = 1.5f - sqrtf(2);  // weight of a point sqrt 2 away with r 0.5
    struct {
        const char *what;
        float x, z, r, want;
    } cases[] = {
        {"spike inside r, four at 1 ft in the band, four corners barely", 10, 10, 0.5f,
         100 / (1 + 4 * 0.5f + 4 * diagonal)},
        {"the spike only in the band", 11, 10, 0.5f, 100 * 0.5f / (1 + 4 * 0.5f + 4 * diagonal)},
        {"visited but beyond r + s", 11.4f, 11.4f, 0.5f, 0},
        {"no weight: the clamped first point", 10.5f, 10.5f, -1, 0},
        {"off the field: points read the wall at x = 0", -1.5f, 50, 1, 7},
        {"far off the other side", 1e30f, 50, 3, 9},
        {"not a number is taken as 0", NAN, 50, 0.5f, 7},
        {"far off with no weight", -1e30f, 50, 3, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.want, terrain_clearance_height(field, c.x, c.z, c.r), 1e-3f);
    }
    // The ground around here is flat, so the 0 expected above could have come from several points.
    // Raising just one of them shows which point is used when r + s is 0 and nothing has weight.
    field->heights[11 * field->n + 11] = 55;
    EXPECT_FLOAT_EQ(55, terrain_clearance_height(field, 10.5f, 10.5f, -1)) << "the first point is (11, 11)";
    free_test_field(field);
}

// ---- aiming ----

class Aim : public ::testing::Test {
  protected:
    // The values are given by position: x, y, z, yaw, pitch, the two rates, field of view and auto
    // zoom size. A size of 0 keeps the zoom out of the tests that only look at the aim.
    track_camera camera = {0, 0, 0, 0, 0, {0, 0}, 60, 0};
    float none[9] = {};
    void SetUp() override
    {
        cameras_reset();
        auto_camera = 1;
    }
    void TearDown() override { cameras_reset(); }
};

TEST_F(Aim, FollowsATargetAtConstantAngularSpeedWithoutLag)
{
    for (float w : {0.4f, -0.4f, 1.5f}) {
        SCOPED_TRACE(w);
        camera = track_camera{0, 0, 0, 0, 0, {0, 0}, 60, 0};
        float worst = 0;
        for (int step = 0; step < 128 * 12; step++) {
            float a = w * step * dt;
            // The target circles the camera at 100 ft, and v is the exact derivative of p. The aim
            // needs both to agree, since it uses the velocity to stay level with a moving target.
            float p[3] = {100 * sinf(a), 20, 100 * cosf(a)}, v[3] = {100 * w * cosf(a), 0, -100 * w * sinf(a)};
            // The last argument says that the camera was just switched to, which is true on the
            // first step only.
            aim_spectator_camera(&camera, none, p, v, step == 0);
            // The first 8 s are left for the rates to settle. After that the yaw is compared with
            // the target's angle one step later, a + w * dt, because that is where the target is
            // when the step ends.
            if (step > 128 * 8)
                worst = fmaxf(worst, fabsf(wrapf(a + w * dt - camera.yaw)));
        }
        EXPECT_LT(worst, 2e-3f) << "the yaw keeps up with the target";
        EXPECT_NEAR(w, camera.spare[0], 0.05f);
        EXPECT_NEAR(atan2f(20, 100), camera.pitch, 1e-3f);
    }
}

TEST_F(Aim, ATargetThatStopsIsApproachedWithoutOvershootingTheRate)
{
    float w = 1;
    for (int step = 0; step < 128 * 4; step++) {
        float a = w * step * dt, p[3] = {100 * sinf(a), 0, 100 * cosf(a)}, v[3] = {100 * cosf(a), 0, -100 * sinf(a)};
        aim_spectator_camera(&camera, none, p, v, step == 0);
    }
    // The target stops at 4 rad, which is more than pi, so the error has to be wrapped for the
    // camera to take the short way.
    float stop = w * 4, p[3] = {100 * sinf(stop), 0, 100 * cosf(stop)}, still[3] = {0, 0, 0};
    float previous = camera.spare[0];
    for (int step = 0; step < 128 * 10; step++) {
        // The wanted rate equals the error, limited to pi / 2 rad/s either way. It is worked out
        // before the call because the step changes the yaw.
        float error = wrapf(stop - camera.yaw), wanted = fmaxf(-pi / 2, fminf(pi / 2, error));
        aim_spectator_camera(&camera, none, p, still, 0);
        float rate = camera.spare[0];
        // A rate may change by at most pi rad/s in a second, about 0.0245 in one step.
        ASSERT_LE(fabsf(rate - previous), pi * dt + 1e-6f);
        // The rate moves toward the wanted one and never past it.
        ASSERT_TRUE((previous >= wanted && rate >= wanted - 1e-6f) || (previous <= wanted && rate <= wanted + 1e-6f))
            << "step " << step << " rate " << rate << " wanted " << wanted;
        previous = rate;
    }
    EXPECT_NEAR(0, wrapf(stop - camera.yaw), 1e-3f);
    EXPECT_NEAR(0, camera.spare[0], 1e-3f);
}

TEST_F(Aim, RatesChangeByAtMostPiDtAndThePitchStaysUpright)
{
    // A fixed seed gives the same run each time, so a failure can be repeated.
    std::mt19937 random(25);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int mode = 0; mode < 2; mode++) {
        auto_camera = mode;
        for (int step = 0; step < 4000; step++) {
            float controls[9] = {u(random), 0, 0, 0, u(random) * 3};
            float p[3] = {300 * u(random), 300 * u(random), 300 * u(random)}, v[3] = {90 * u(random), 0, 0};
            float yaw_rate = camera.spare[0], pitch_rate = camera.spare[1];
            aim_spectator_camera(&camera, controls, p, v, step % 500 == 0);
            // On every 500th step the camera counts as just switched and its rates may jump, so
            // the limit is checked on the other steps only. The angles must stay in range on all
            // of them.
            if (step % 500 != 0) {
                ASSERT_LE(fabsf(camera.spare[0] - yaw_rate), pi * dt + 1e-5f);
                ASSERT_LE(fabsf(camera.spare[1] - pitch_rate), pi * dt + 1e-5f);
            }
            ASSERT_LE(fabsf(camera.pitch), pi / 2);
            ASSERT_LE(fabsf(camera.yaw), pi);
        }
    }
    // Manual: full steer asks for 3 pi / 8 rad/s, reached within a second.
    auto_camera = 0;
    // Starting from rest, 3 pi / 8 at pi rad/s per second takes 3/8 s, or 48 steps. The remaining
    // 80 steps show that the rate stops there.
    camera.spare[0] = 0;
    float steer[9] = {1};
    float zero[3] = {0, 0, 0};
    for (int step = 0; step < 128; step++)
        aim_spectator_camera(&camera, steer, zero, zero, 0);
    EXPECT_FLOAT_EQ(3 * pi / 8, camera.spare[0]);
}

TEST_F(Aim, AutoZoomJumpsWhenSwitchedAndElseMovesAtItsOwnPace)
{
    camera.auto_fov_size = 10;
    float p[3] = {0, 0, 100}, v[3] = {0, 0, 0};
    // The field of view is a full angle in degrees, twice the half angle atan(size / distance). A
    // size of 10 at 100 ft gives about 11.4 degrees.
    float wanted = atan2f(10, 100) * 360 / pi;
    aim_spectator_camera(&camera, none, p, v, 1);
    EXPECT_FLOAT_EQ(wanted, camera.field_of_view);
    camera.field_of_view = wanted + 30;
    aim_spectator_camera(&camera, none, p, v, 0);
    // The zoom closes at twice the difference plus 1 degree a second. From 30 degrees off that is
    // 61 / 128 = 0.48 degrees in this step.
    EXPECT_NEAR(wanted + 30 - (2 * 30 + 1) * dt, camera.field_of_view, 1e-4f);
    // A full step would be about 0.0078 degrees, more than the 0.001 left, so the zoom has to stop
    // at the wanted angle.
    camera.field_of_view = wanted + 0.001f;
    aim_spectator_camera(&camera, none, p, v, 0);
    EXPECT_FLOAT_EQ(wanted, camera.field_of_view) << "no overshoot";
    camera.auto_fov_size = 0;
    camera.field_of_view = 45;
    aim_spectator_camera(&camera, none, p, v, 1);
    EXPECT_EQ(45, camera.field_of_view) << "no auto zoom without a size";
}

// ---- the TV view's steps ----

class TvSteps : public Cameras {
  protected:
    int sequence[5] = {0, 1, 100002, 0, 3};  // first lap: gates 0, 1; a lap: checkpoint 2, gates 0, 3
    void SetUp() override
    {
        Cameras::SetUp();
        view_mode = view_tv;
        track_state.lap_sequence = sequence;
        track_state.first_lap_count = 2;
        track_state.normal_lap_count = 3;
        // -1 means that a gate has no camera. Gate 3 keeps it, and the table below relies on that.
        for (int &g : track_state.camera_gate_table)
            g = -1;
        track_state.camera_gate_table[0] = 0;
        track_state.camera_gate_table[1] = 1;
        track_state.camera_gate_table[2] = 2;  // one past the last camera
        ASSERT_EQ(1, growable_array_init(&track_state.cameras, (int)sizeof(track_camera)));
        for (int k = 0; k < 2; k++) {
            track_camera camera = {0, 10, 50.0f * k, 0, 0, {0, 0}, 70, 0};
            growable_array_append(&track_state.cameras, &camera);
        }
    }
    void TearDown() override
    {
        growable_array_free(&track_state.cameras);
        // The sequence is a member of this fixture, so the global pointer must not outlive it.
        track_state.lap_sequence = NULL;
        track_state.first_lap_count = track_state.normal_lap_count = 0;
        Cameras::TearDown();
    }
};

TEST_F(TvSteps, DabTogglesAutoCameraOnItsEdgeOnly)
{
    float held[9] = {0, 0, 0, 0, 0, 0, 1}, off[9] = {};
    // Ten held steps toggle once, from 0 to 1. The step with the control off arms it again, so the
    // next press brings it back to 0.
    for (int step = 0; step < 10; step++)
        spectator_controls(held);
    EXPECT_EQ(1, auto_camera);
    spectator_controls(off);
    spectator_controls(held);
    EXPECT_EQ(0, auto_camera);
}

TEST_F(TvSteps, SwitchesToTheNextGatesCameraOnlyFromATrackCamera)
{
    auto_camera = 1;
    float none[9] = {};
    // Position p below 2 reads entry p; later ones entry 2 + (p - 2) mod 3.
    struct {
        int from, position, to;
        const char *why;
    } cases[] = {
        {0, 1, 1, "the next gate is 1: camera 1 takes over"},
        {1, 1, 1, "already there"},
        {-1, 1, -1, "the free camera never switches"},
        {1, 0, 0, "first lap, gate 0"},
        {1, 3, 0, "entry 3, gate 0"},
        {0, 4, 0, "entry 4, gate 3 has no camera"},
        {0, 5, 2, "entry 2, checkpoint 2"},
        {1, 6, 0, "entry 3 again"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        track_camera_index = c.from;
        bike->gate_position = c.position;
        spectator_controls(none);
        EXPECT_EQ(c.to, track_camera_index);
    }
}

TEST_F(TvSteps, AGateCameraBeyondTheListIsTheFreeCamera)
{
    auto_camera = 1;
    float none[9] = {};
    track_camera_index = 0;
    bike->gate_position = 2;  // entry 100002: checkpoint 2, camera 2 of 2
    dBodySetPosition(body, 30, 0, 40);
    spectator_controls(none);
    EXPECT_EQ(2, track_camera_index);
    // Index 2 lies past the two cameras in the list. The step must aim the free camera instead and
    // write to neither of them.
    EXPECT_EQ(0, track_camera_at(0)->yaw) << "no track camera moved";
    EXPECT_EQ(0, track_camera_at(1)->yaw);
    EXPECT_NE(0, free_camera.spare[0]) << "the free camera turns toward the bike";
}

TEST_F(TvSteps, FreeFlightKeepsItsSpeedDecaysWithoutCrossingZeroAndClearsTheGround)
{
    terrain_field *field = make_test_field(7, 1, [](int, int) { return 12.0f; });
    track_state.terrain = field;
    // The camera starts 18 ft above the flat ground and looks almost straight down, so full
    // throttle soon drives it into the 2 ft limit.
    free_camera = track_camera{60, 30, 60, 0, -pi / 2 + 0.2f, {0, 0}, 90, 0};  // diving
    float throttle[9] = {0, 1}, brake[9] = {0, 0, 1}, none[9] = {};
    for (int step = 0; step < 128 * 6; step++) {
        spectator_controls(throttle);
        ASSERT_LE(free_camera_speed, 100);
        ASSERT_GE(free_camera.y, 14 - 1e-4f) << "2 ft above the ground";
    }
    // The limit of 100 is applied before the decay of 60 ft/s per second, so the speed after a
    // step is 100 - 0.47 = 99.53. Braking ends at the mirrored value.
    EXPECT_FLOAT_EQ(100 - 60 * dt, free_camera_speed) << "at most 100, then the decay";
    for (int step = 0; step < 128 * 12; step++)
        spectator_controls(brake);
    EXPECT_FLOAT_EQ(-100 + 60 * dt, free_camera_speed);
    float before = free_camera_speed;
    spectator_controls(none);
    EXPECT_FLOAT_EQ(before + 60 * dt, free_camera_speed);
    // From about -99 the decay needs 1.65 s, so 3 s are enough. The last step must stop at exactly
    // 0, as a full one would carry the speed over to the other sign.
    for (int step = 0; step < 128 * 3; step++) {
        spectator_controls(none);
        ASSERT_LE(free_camera_speed, 0) << "never crosses 0";
    }
    EXPECT_EQ(0, free_camera_speed);
    EXPECT_FLOAT_EQ((float)fov_slider.value, free_camera.field_of_view);
    free_test_field(field);
}

}  // namespace
