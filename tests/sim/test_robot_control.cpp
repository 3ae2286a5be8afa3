// The robot controllers on hand-placed bikes over flat ground: the speed control on the
// ground and in the air, the launch clutch, the turn toward a point behind, the gap to a
// rider ahead, and the path controller at low speed and with nothing to divide by.
#include "robot_fixture.h"
#include "sim/robot_control.h"

namespace {

class RobotControl : public RobotTrack {};

TEST_F(RobotControl, SpeedControlOnTheGroundAndInTheAir)
{
    struct {
        const char *what;
        float depth, pitch_rate, front_above;  // rear contact depth, frame x spin, y_f - y_r
        float v, ts;
        int gear;
        float rpm;
        float throttle, clutch, front_brake, rear_brake;
    } cases[] = {
        {"nose dropping fast in the air", 0, -1.0f, 0, 30, 30, 2, 0, 1, 0.125f, 0, 0},
        {"nose dropping, front lower", 0, -0.1f, -0.5f, 30, 30, 2, 0, 1, 0.125f, 0, 0},
        {"front wheel high in the air", 0, 0, 1.5f, 30, 30, 2, 0, 0, 0, 0, 1},
        {"front high but pitching down fast", 0, -0.5f, 1.5f, 30, 30, 2, 0, 0, 0.125f, 0, 0},
        {"level in the air", 0, 0, 0, 30, 30, 2, 0, 0, 0.125f, 0, 0},
        {"exactly at target speed", 0.1f, 0, 0, 30, 30, 2, 0, 0, 1, 0, 0},
        {"half a foot per second slow", 0.1f, 0, 0, 29.5f, 30, 2, 0, 0.5f, 1, 0, 0},
        {"well below target", 0.1f, 0, 0, 10, 30, 2, 0, 1, 1, 0, 0},
        {"half a foot per second fast", 0.1f, 0, 0, 30.5f, 30, 2, 0, 0, 1, 0.5f, 0.5f},
        {"first gear, 1000 rpm below shifting down", 0.1f, 0, 0, 10, 30, 0, 4000, 1, 0, 0, 0},
        {"first gear, halfway", 0.1f, 0, 0, 10, 30, 0, 4500, 1, 0.5f, 0, 0},
        {"first gear at shift-down rpm", 0.1f, 0, 0, 10, 30, 0, 5000, 1, 1, 0, 0},
    };
    bike_record *b = bike();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        b->rear_contact.depth = c.depth;
        dBodySetAngularVel(b->bodies[bike_frame], c.pitch_rate, 0, 0);
        dBodySetPosition(b->bodies[bike_front_wheel], 0, 1 + c.front_above, -2);
        dBodySetPosition(b->bodies[bike_rear_wheel], 0, 1, 2);
        b->gear = c.gear;
        b->engine_speed = c.rpm / 9.549296585513721f;
        b->throttle = b->clutch = b->front_brake = b->rear_brake = 0.3f;
        robot_speed_control(b, c.v, c.ts);
        EXPECT_NEAR(c.throttle, b->throttle, 1e-4);
        EXPECT_NEAR(c.clutch, b->clutch, 1e-4);
        EXPECT_NEAR(c.front_brake, b->front_brake, 1e-4);
        EXPECT_NEAR(c.rear_brake, b->rear_brake, 1e-4);
    }
}

// The clutch engages over the first 0.25 s while the foot comes up; automatic shifting
// waits until three quarters of that.
TEST_F(RobotControl, LaunchEngagesTheClutchOverAQuarterSecond)
{
    struct {
        float s, clutch, dab;
        int auto_shift;
    } cases[] = {{0, 0, 1, 0}, {0.1f, 0.4f, 0.6f, 0}, {0.1875f, 0.75f, 0.25f, 1}, {1.0f, 1, 0, 1}};
    bike_record *b = bike();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.s);
        b->gear = 4;
        robot_launch(b, c.s);
        EXPECT_FLOAT_EQ(1, b->throttle);
        EXPECT_NEAR(c.clutch, b->clutch, 1e-6);
        EXPECT_NEAR(c.dab, b->dab_request, 1e-6);
        EXPECT_EQ(c.auto_shift, (b->flags & bike_flag_auto_shift) != 0);
        if (!c.auto_shift) {
            EXPECT_EQ(1, b->gear);
        }
    }
}

TEST_F(RobotControl, TargetBehindTheBikeTurnsTightlyTowardItsSide)
{
    bike_record *b = bike(1, 0, 0);
    place(b, 0, 1, 0, 20);  // heading -z, so +x is to the right
    float axes[9];
    robot_velocity_axes(b, axes);
    struct {
        float x, z, r, radius;
    } cases[] = {
        {5, 3, 1e6f, 10}, {-5, 3, 1e6f, -10}, {0, 0.5f, -40, 10}, {-30, 20, 40, -10},
    };
    for (const auto &c : cases) {
        float p[3] = {c.x, 1, c.z};
        EXPECT_FLOAT_EQ(c.radius, turn_radius_to_point(b, p, c.r, axes)) << c.x << " " << c.z;
    }
    // Ahead and to the right on a straight: a right-hand circle through a point pushed out.
    float ahead[3] = {10, 1, -10};
    float radius = turn_radius_to_point(b, ahead, 1e6f, axes);
    EXPECT_GT(radius, 0);
    EXPECT_LT(radius, 20);
}

// A rider close ahead caps the speed at 75 % of its speed along our turn 5-20 s after the
// drop (gap 20 ft), at 95 % by 100 s (gap 13.6 ft); further off, only a closing speed
// that would need more than the gap to shed slows us, and that pass neither credits nor
// charges the line.
TEST_F(RobotControl, RiderAheadCapsTheTargetSpeed)
{
    struct {
        const char *what;
        double seconds_after_drop;
        float gap, own_speed, ts, expected;
        bool ids_cleared;
    } cases[] = {
        {"15 ft ahead at 20 s", 20, 15, 40, 50, 30, false},
        {"12 ft ahead at 100 s", 100, 12, 40, 50, 38, false},
        {"close ahead in the first 3 s", 1, 10, 40, 50, 40, false},
        {"a slower target is kept", 20, 15, 40, 20, 20, false},
        {"closing fast from 30 ft", 20, 30, 60, 50, 40, true},
        {"far ahead", 20, 100, 41, 50, 50, false},
    };
    bike_record *own = bike(1, 0, 0, 0);
    bike_record *other = bike(1, 0, 0, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        race_session.current_tick = race_session.gate_drop_tick + (int)(c.seconds_after_drop * 128);
        place(own, 0, 1, 0, c.own_speed);
        place(other, 0, 1, -c.gap, 40);
        for (int i = 0; i < 4; i++)
            own->line_ids[i] = 7;
        float axes[9];
        robot_velocity_axes(own, axes);
        EXPECT_NEAR(c.expected, robot_speed_near_rider(own, 1e6f, axes, c.own_speed, c.ts, other), 1e-3);
        EXPECT_EQ(c.ids_cleared, own->line_ids[0] == 0);
    }
}

class PathFollowing : public RobotControl {
protected:
    bike_record *b;
    void SetUp() override
    {
        RobotControl::SetUp();
        b = bike(1, 0, 0);
        race_session.current_tick = 5000;
        b->last_advance_tick = 5000;
        b->gate_position = 1;
        b->front_contact.depth = 0.1f;
        b->rear_contact.depth = 0.1f;
    }
    // A path bending right (+x) ahead of the bike.
    void bending_path(float speed)
    {
        std::vector<line_sample> s;
        for (int i = 0; i < 12; i++)
            s.push_back({0.15f * i * i, 1, 5.0f - 6.0f * i, speed, 0});
        path(b, s);
        b->path_target = 3;
    }
};

// Below 7.5 ft/s the path's bend asks for no lean: the error the bars work on is 0, so the
// steering-lock angle stays at its 1 degree floor and the bars get no command from it.
TEST_F(PathFollowing, NoLeanFromThePathBelowWalkingPace)
{
    struct {
        float v;
        bool leans;
    } cases[] = {{5, false}, {7.4f, false}, {9, true}, {15, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        place(b, 0, 1, 0, c.v);
        bending_path(20);
        robot_follow_path(b);
        EXPECT_EQ(0, b->recovery_count);
        if (c.leans) {
            EXPECT_GT(b->restricted_lock, 1.01f * (float)(M_PI / 180));
        } else {
            EXPECT_NEAR((float)(M_PI / 180), b->restricted_lock, 1e-6);
            EXPECT_FLOAT_EQ(0, b->steer);
        }
    }
}

// Standing still or upright (lean exactly 0) leaves nothing infinite behind: the time to
// a take-off under the bike and the turning radius stay finite, and so does every control.
TEST_F(PathFollowing, StandingOrUprightOnATakeOffStaysFinite)
{
    for (float v : {0.0f, 12.0f}) {
        SCOPED_TRACE(v);
        place(b, 0, 1, 0, v);
        std::vector<line_sample> s = straight_path(0, 0, 12, -30);  // all airborne, the first under the frame
        path(b, s);
        b->path_target = 1;
        b->last_robot_throttle = 0.5f;
        b->throttle = b->steer = b->restricted_lock = -5;  // not what any step writes
        robot_follow_path(b);
        EXPECT_TRUE(std::isfinite(b->last_robot_throttle));
        EXPECT_GE(b->throttle, 0);
        EXPECT_GE(b->steer, -1);
        EXPECT_GT(b->restricted_lock, 0);
    }
}

TEST_F(PathFollowing, ThreeSecondsWithoutAnAdvanceStartsRecovery)
{
    place(b, 0, 1, 0, 10);
    bending_path(20);
    b->last_advance_tick = race_session.current_tick - 3 * 128;
    robot_follow_path(b);
    EXPECT_EQ(0, b->recovery_count);
    b->last_advance_tick--;
    robot_follow_path(b);
    EXPECT_EQ(3, b->recovery_count);
}

}  // namespace

namespace {

// Only a rider ahead whose swept box meets ours slows the robot: 10 ft ahead at 10 ft/s
// it brakes for 7.5 ft/s; the same rider behind, or 10 ft to the side, changes nothing.
// The boxes are told apart edge by edge, so the other rider heads a few degrees off ours.
TEST_F(PathFollowing, OnlyARiderAheadInTheWaySlowsTheRobot)
{
    struct {
        const char *what;
        float x, z;  // the other rider's frame; ours is at the origin heading -z
        bool brakes;
    } cases[] = {
        {"ahead", 0, -10, true}, {"behind", 0, 10, false}, {"to the side", 10, -10, false}, {"nobody", 0, 0, false},
    };
    race_session.current_tick = race_session.gate_drop_tick + 10 * 128;
    b->last_advance_tick = race_session.current_tick;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        place(b, 0, 1, 0, 20);
        path(b, straight_path(0, -5, 12, 30));
        b->path_target = 3;
        bike_record *other = bike(1, 0, 0, 1);
        place(other, c.x, 1, c.z, 10);
        dBodySetLinearVel(other->bodies[bike_frame], 0.5, 0, -10);
        if (c.x == 0 && c.z == 0)
            rider_slots[1] = nullptr;
        robot_follow_path(b);
        EXPECT_EQ(c.brakes ? 1.0f : 0.0f, b->front_brake);
        EXPECT_EQ(c.brakes ? 1.0f : 0.0f, b->rear_brake);
    }
}

}  // namespace
