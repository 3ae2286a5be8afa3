// The drawn rider's bones on hand-made poses: the two-bone solver with its degenerate
// cases, limbs that keep their lengths and reach the grips and feet, orthonormal bone
// and head rotations, and the throttle's elbow.
#include "bike_fixture.h"
#include "rider_pose_fixture.h"
#include "sim/bike_activity.h"
#include "sim/bike_build.h"
#include "sim/bike_record.h"
#include "sim/rider_bones.h"
#include "sim/rider_pose.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>

namespace {

// Three unit vectors a, b, c, at right angles, right-handed.
void expect_orthonormal(const float *v, const char *what)
{
    // The nine floats are read as three consecutive axes, as the bone poses store them. A matrix
    // that keeps its axes in columns has to be transposed before it is passed in.
    const float *a = v, *b = v + 3, *c = v + 6;
    // A fatal assertion leaves only this helper, so the calling test goes on with its remaining
    // checks.
    for (int k = 0; k < 9; k++)
        ASSERT_TRUE(isfinite(v[k])) << what;
    auto dot = [](const float *p, const float *q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
    EXPECT_NEAR(1, dot(a, a), 1e-4) << what;
    EXPECT_NEAR(1, dot(b, b), 1e-4) << what;
    EXPECT_NEAR(1, dot(c, c), 1e-4) << what;
    EXPECT_NEAR(0, dot(a, b), 1e-4) << what;
    EXPECT_NEAR(0, dot(a, c), 1e-4) << what;
    EXPECT_NEAR(0, dot(b, c), 1e-4) << what;
    // The dot products above cannot tell a mirrored set from a proper one. The cross product can:
    // a x b gives +c, so 1, for a right-handed set and -1 for a left-handed one.
    float axb[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    EXPECT_NEAR(1, dot(axb, c), 1e-4) << what << ": left-handed";
}

}  // namespace

// With lengths 0.9 and 1.15 the solver reaches out to 0.95 * 2.05 = 1.9475, and no triangle closes
// nearer than 0.25. The first segment must keep its length in every case; what is asked of the
// second depends on where the end lies.
TEST(SolveTwoBone, LengthsReachAndDegenerateEnds)
{
    const float root[3] = {1, 2, 3};
    const float l1 = 0.9f, l2 = 1.15f;
    const float side[3] = {1, 0, 0};
    struct {
        const char *name;
        float end[3];
        float pole[3];
        bool reaches;  // the end lies within 0.95 of the full length and beyond |l1 - l2|
    } cases[] = {
        {"bent", {1, 2, 4.5f}, {1, 1, 4}, true},
        {"reach at 0.95", {1, 2, 3 + 0.95f * (l1 + l2)}, {1, 1, 4}, true},
        {"out of reach", {1, 2, 8}, {1, 1, 4}, false},
        {"far out of reach", {1, -50, 3}, {2, 0, 3}, false},
        {"nearer than the difference", {1, 2, 3.1f}, {1, 1, 4}, false},
        {"at the root", {1, 2, 3}, {1, 1, 4}, false},
        {"pole on the line", {1, 2, 4.5f}, {1, 2, 6}, true},
        {"pole at the root", {1, 2, 4.5f}, {1, 2, 3}, true},
        {"pole on the line, side along it", {2.5f, 2, 3}, {6, 2, 3}, true},
    };
    // In the last case both the pole and the side direction lie along the limb, so neither gives a
    // direction to bend in, yet the result must still be finite with both lengths kept.
    for (const auto &c : cases) {
        float out[3];
        solve_two_bone(out, root, l1, c.end, l2, c.pole, side);
        for (int k = 0; k < 3; k++)
            ASSERT_TRUE(isfinite(out[k])) << c.name;
        EXPECT_NEAR(l1, dist(out, root), 1e-4) << c.name;
        float reach = dist(c.end, root);
        // Ends nearer than 0.25 to the root enter neither branch: the second segment cannot meet
        // them, so only finiteness and the first length are checked. This also keeps the division
        // by reach away from the case where it is 0.
        if (c.reaches) {
            EXPECT_NEAR(l2, dist(out, c.end), 1e-4) << c.name;
        } else if (reach > 0.95f * (l1 + l2)) {
            // The elbow as for an end 0.95 of the way: the hand stops short.
            float u[3], stop[3];
            // For the end at z = 8 the reach is 5 and u is (0, 0, 1), so the stopping point is (1,
            // 2, 4.9475).
            for (int k = 0; k < 3; k++)
                u[k] = (c.end[k] - root[k]) / reach, stop[k] = root[k] + 0.95f * (l1 + l2) * u[k];
            EXPECT_NEAR(l2, dist(out, stop), 1e-4) << c.name;
        }
    }

    // The bend goes toward the pole, and the output may be the pole itself.
    float end[3] = {1, 2, 4.5f}, pole[3] = {1, 5, 4};
    // The end is 1.5 away, so the lengths put the elbow 0.58 along the line and 0.69 off it. Bent
    // fully toward +y it has y near 2.69, well clear of the 2.1 limit; an elbow on the line would
    // have y = 2.
    float out[3];
    solve_two_bone(out, root, l1, end, l2, pole, side);
    EXPECT_GT(out[1], 2.1f);
    // This call overwrites pole with the elbow, which is why the next check brings its own pole.
    solve_two_bone(pole, root, l1, end, l2, pole, side);
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(out[k], pole[k]);
    // A pole on the line bends toward the side direction.
    float on_line[3] = {1, 2, 6};
    solve_two_bone(out, root, l1, end, l2, on_line, side);
    EXPECT_GT(out[0], 1.1f);
}

// One named change to a fresh design pose, with the outcome expected of both arms and of both
// legs. The flags cover left and right together, so a case cannot have just one hand or one foot
// in reach.
struct pose_case {
    const char *name;
    void (*change)(rider_pose_input *);
    bool arms_reach, legs_reach;
};

static const pose_case pose_cases[] = {
    {"design pose", [](rider_pose_input *) {}, true, true},
    {"leaning 35 degrees",
     [](rider_pose_input *in) {
         // 0.61 rad is about 35 degrees, turned about a line at ground height so that the lean
         // pivots at the contact and not at the bike's middle.
         const float forward[3] = {0, 0, -1}, contact[3] = {0, 0, 3.5f};
         turn_bike(in, forward, 0.61f, contact);
     },
     true, true},
    {"steered 0.5 rad",
     [](rider_pose_input *in) {
         // The axis as written is slightly longer than 1 (0.8836 + 0.1170 = 1.0006 squared), so it
         // is normalised first to keep the steering matrix orthonormal.
         const float axis[3] = {0, 0.94f, 0.342f};
         float len = sqrtf(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
         const float unit[3] = {0, axis[1] / len, axis[2] / len};
         axis_rotation(unit, 0.5f, in->steering_rotation);
     },
     true, true},
    {"turned and pitched", [](rider_pose_input *in) {
         const float up[3] = {0, 1, 0}, side[3] = {1, 0, 0}, centre[3] = {0, 2, 3};
         turn_bike(in, up, 2.2f, centre);
         turn_bike(in, side, -0.3f, centre);
     },
     true, true},
    {"dabbing left",
     [](rider_pose_input *in) {
         // The foot goes sqrt(0.64 + 6.25 + 0.09) = 2.64 from the hip, inside the 0.95 * 3.029 =
         // 2.88 that the leg can reach, so this leg is still expected to arrive.
         float hip[3];
         world_point(in->rider_position, in->rider_rotation, in->hips[0], hip);
         const float ground[3] = {hip[0] - 0.8f, hip[1] - 2.5f, hip[2] - 0.3f};
         memcpy(in->feet[0], ground, sizeof ground);
         in->foot_weights[0] = 1;
     },
     true, true},
    {"crashed feet out of reach",
     [](rider_pose_input *in) {
         const float a[3] = {-3, 0.25f, 9}, b[3] = {4, 0.25f, 2};
         memcpy(in->feet[0], a, sizeof a);
         memcpy(in->feet[1], b, sizeof b);
         in->foot_weights[0] = in->foot_weights[1] = 1;
     },
     true, false},
    {"rider thrown off the bars",
     [](rider_pose_input *in) {
         // Only the rider's body moves. The grips hang on the steering position and stay behind,
         // which takes them out of the arms' reach.
         in->rider_position[1] += 4;
         in->rider_position[2] -= 3;
     },
     false, false},
    {"straight legs and grips at the shoulders",
     [](rider_pose_input *in) {
         // Two limits at once: the feet hang straight below the hips at exactly 0.95 of the leg's
         // length, the furthest still reached, while the grips sit on the shoulders, where arm
         // segments of unequal length cannot fold to.
         for (int s = 0; s < 2; s++) {
             float hip[3];
             world_point(in->rider_position, in->rider_rotation, in->hips[s], hip);
             float foot[3] = {hip[0], hip[1] - 0.95f * (1.328f + 1.701f), hip[2]};
             memcpy(in->feet[s], foot, sizeof foot);
             float shoulder[3];
             world_point(in->rider_position, in->rider_rotation, in->shoulders[s], shoulder);
             // Grips are stored relative to the steering part. Subtracting its position alone
             // undoes world_point only while the steering rotation is the identity, so a steered
             // pose would need the inverse rotation as well.
             for (int k = 0; k < 3; k++)
                 in->grips[s][k] = shoulder[k] - in->steering_position[k];
         }
         in->foot_weights[0] = 1;
     },
     false, true},
    {"feet at the hips",
     [](rider_pose_input *in) {
         for (int s = 0; s < 2; s++)
             world_point(in->rider_position, in->rider_rotation, in->hips[s], in->feet[s]);
         in->foot_weights[0] = in->foot_weights[1] = 0.5f;
     },
     true, false},
};

// Poses every bone for the input and checks that each limb keeps its lengths, that the
// bones' rest axes land on the limbs, and that the hands and feet reach when they can.
static void check_limbs(const rider_pose_input &in, bool arms_reach, bool legs_reach, const std::string &name)
{
    float t[9][3], r[9][9];
    // Every float starts at about 3.4e38, so a rotation that none of the three pose calls writes
    // fails the unit-length checks below.
    memset(t, 0x7f, sizeof t);
    memset(r, 0x7f, sizeof r);
    // The three calls fill different bones of the same two arrays, and the loop over all bones
    // needs all of them to have run.
    pose_rider_arms(&in, t, r);
    pose_rider_legs(&in, t, r);
    pose_rider_torso(&in, t, r);
    for (int b = 0; b < rider_bone_count; b++) {
        std::string what = name + ", bone " + std::to_string(b);
        expect_orthonormal(r[b], what.c_str());
        for (int k = 0; k < 3; k++)
            ASSERT_TRUE(isfinite(t[b][k])) << what;
    }

    // s is 0 for left and 1 for right, and is added to the left bone's index, so each right bone
    // must directly follow its left one in the bone numbering.
    for (int s = 0; s < 2; s++) {
        std::string what = name + (s ? ", right" : ", left");
        float sign = s ? 1.0f : -1.0f;
        float shoulder[3], grip[3], hip[3];
        // The expected joints are worked out from the input alone. Shoulders and hips ride on the
        // rider's frame and grips on the steering frame, while the feet are already world points
        // and are used as they are.
        world_point(in.rider_position, in.rider_rotation, in.shoulders[s], shoulder);
        world_point(in.steering_position, in.steering_rotation, in.grips[s], grip);
        world_point(in.rider_position, in.rider_rotation, in.hips[s], hip);
        // A bone's position is the joint it starts from, so the elbow is where the forearm begins
        // and the knee is where the shin begins.
        const float *upper = t[bone_left_upper_arm + s], *elbow = t[bone_left_forearm + s];
        const float *thigh = t[bone_left_thigh + s], *knee = t[bone_left_shin + s];
        EXPECT_LT(dist(upper, shoulder), 1e-4) << what;
        EXPECT_LT(dist(thigh, hip), 1e-4) << what;
        EXPECT_NEAR(in.upper_arm_length, dist(shoulder, elbow), 1e-4) << what;
        EXPECT_NEAR(in.thigh_length, dist(hip, knee), 1e-4) << what;

        // The rest pose's limb vectors, turned by each bone, land on the limb: the
        // arm's x outward (upper arm 0.9, forearm 1.15), the leg's -y downward.
        const float *ua = r[bone_left_upper_arm + s], *fa = r[bone_left_forearm + s];
        // Offset 3 picks the bone's y axis in world space; the arms use the x axis at offset 0.
        const float *tb = r[bone_left_thigh + s] + 3, *sb = r[bone_left_shin + s] + 3;
        float elbow_seen[3], hand[3], knee_seen[3], foot[3];
        for (int k = 0; k < 3; k++) {
            // The left arm rests along -x, hence the sign: its elbow is the shoulder minus the
            // upper arm length times the bone's x axis. This catches a rotation that disagrees
            // with the solved joint positions.
            elbow_seen[k] = upper[k] + sign * in.upper_arm_length * ua[k];
            hand[k] = elbow[k] + sign * in.forearm_length * fa[k];
            knee_seen[k] = thigh[k] - in.thigh_length * tb[k];
            foot[k] = knee[k] - in.shin_length * sb[k];
        }
        EXPECT_LT(dist(elbow_seen, elbow), 1e-4) << what;
        EXPECT_LT(dist(knee_seen, knee), 1e-4) << what;
        if (arms_reach) {
            EXPECT_NEAR(in.forearm_length, dist(elbow, grip), 1e-4) << what;
            EXPECT_LT(dist(hand, grip), 1e-3) << what;
        } else {
            // Arms marked as not reaching must really miss the grip, so a limb stretched to fit
            // would fail here. Legs marked the same way are only held to their lengths and
            // directions.
            EXPECT_GT(dist(hand, grip), 1e-3) << what << ": the hand cannot hold the grip";
        }
        if (legs_reach) {
            EXPECT_NEAR(in.shin_length, dist(knee, in.feet[s]), 1e-4) << what;
            EXPECT_LT(dist(foot, in.feet[s]), 1e-3) << what;
        }
    }
}

TEST(RiderBones, LimbsKeepTheirLengthsAndReach)
{
    for (const pose_case &c : pose_cases) {
        // Each case starts from its own copy, so no change carries over to the next.
        rider_pose_input in = design_pose();
        c.change(&in);
        check_limbs(in, c.arms_reach, c.legs_reach, c.name);
    }
}

// The same on made bikes: the catalogue's points and the feet the rider pose gives.
class RiderBonesOnABike : public BikeWorld {};

TEST_F(RiderBonesOnABike, HandsOnTheGripsFeetOnTheFeet)
{
    struct {
        const char *model;
        float axis[3], angle;
        float steer;  // radians about the steering hinge
    } cases[] = {
        {"vz250f(2017)", {0, 1, 0}, 0, 0},
        {"trf450(2018)", {0, 0, 1}, 0.5f, 0},
        {"rs50vz", {0, 1, 0}, 2.0f, 0.6f},
        {"tr125", {1, 0, 0}, -0.3f, -0.7f},
    };
    for (const auto &c : cases) {
        bike_record *bike = make(c.model);
        rotate_bike_bodies(bike, c.axis[0], c.axis[1], c.axis[2], c.angle);
        bike_move(bike, 100, 20, -40);
        if (c.steer != 0) {
            // The bars and both fork parts turned about the steering axis.
            dVector3 anchor, axis;
            // The anchor and axis are in world coordinates, so they are read after the bike has
            // been turned and moved.
            dJointGetHingeAnchor(bike->joints[bike_steering_hinge], anchor);
            dJointGetHingeAxis(bike->joints[bike_steering_hinge], axis);
            dMatrix3 turn;
            dRFromAxisAndAngle(turn, axis[0], axis[1], axis[2], c.steer);
            // All three bodies turn rigidly about the same line, which keeps them aligned with
            // each other. Turning the bars alone would pull the fork and wheel out of place.
            for (int b : {bike_steering, bike_lower_fork, bike_front_wheel}) {
                dBodyID body = bike->bodies[b];
                const dReal *p = dBodyGetPosition(body);
                // ODE returns a pointer to the body's live position, so the offset from the anchor
                // is copied out before the position is set.
                dVector3 d = {p[0] - anchor[0], p[1] - anchor[1], p[2] - anchor[2]}, q;
                dMultiply0_331(q, turn, d);
                dBodySetPosition(body, anchor[0] + q[0], anchor[1] + q[1], anchor[2] + q[2]);
                dMatrix3 r;
                // The turn is about a world axis, so it multiplies the body's rotation from the
                // left.
                dMultiply0_333(r, turn, dBodyGetRotation(body));
                dBodySetRotation(body, r);
            }
        }
        rider_pose_input in;
        rider_pose_gather(bike, &in);
        float left[3], right[3];
        // The gathered input and the solved pose must agree on the feet, since the limb check
        // below measures the legs against the gathered ones.
        rider_pose_solve(bike, left, NULL, right, NULL);
        EXPECT_LT(dist(left, in.feet[0]), 1e-6) << c.model;
        EXPECT_LT(dist(right, in.feet[1]), 1e-6) << c.model;
        check_limbs(in, true, true, c.model);
    }
}

TEST(RiderBones, ElbowsBendOutAndBackKneesOutAndForward)
{
    rider_pose_input in = design_pose();
    float t[9][3], r[9][9];
    pose_rider_arms(&in, t, r);
    pose_rider_legs(&in, t, r);
    // The joint's offset from the straight line between the limb's ends.
    auto bend = [](const float root[3], const float joint[3], const float end[3], float out[3]) {
        // Takes away the part of the joint's offset that runs along the limb. With the root at 0,
        // the end at (0, 0, 2) and the joint at (0.5, 0, 1), ju / uu is 2 / 4, which leaves (0.5,
        // 0, 0). The two ends must not coincide.
        float u[3], j[3];
        for (int k = 0; k < 3; k++)
            u[k] = end[k] - root[k], j[k] = joint[k] - root[k];
        float uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2], ju = j[0] * u[0] + j[1] * u[1] + j[2] * u[2];
        for (int k = 0; k < 3; k++)
            out[k] = j[k] - ju / uu * u[k];
    };
    for (int s = 0; s < 2; s++) {
        float sign = s ? 1.0f : -1.0f;
        float shoulder[3], grip[3], hip[3], elbow_bend[3], knee_bend[3];
        world_point(in.rider_position, in.rider_rotation, in.shoulders[s], shoulder);
        world_point(in.steering_position, in.steering_rotation, in.grips[s], grip);
        world_point(in.rider_position, in.rider_rotation, in.hips[s], hip);
        bend(shoulder, t[bone_left_forearm + s], grip, elbow_bend);
        bend(hip, t[bone_left_shin + s], in.feet[s], knee_bend);
        // The sign makes outward positive on both sides. The rider faces -z, so elbows bent back
        // have positive z and knees bent forward have negative z.
        EXPECT_GT(sign * elbow_bend[0], 0.3f) << s;
        EXPECT_GT(elbow_bend[2], 0.3f) << s;
        EXPECT_GT(sign * knee_bend[0], 0.0f) << s;
        EXPECT_LT(knee_bend[2], -0.3f) << s;
    }
}

TEST(RiderBones, ThrottleLowersTheRightElbowPole)
{
    rider_pose_input in = design_pose();
    const float up[3] = {0, 1, 0}, centre[3] = {0, 2, 3};
    turn_bike(&in, up, 0.7f, centre);  // so "lower" is along the rider's own y
    const float side[3] = {0, 0, -1};
    // This second turn tilts the rider's y axis away from the world's, so a pole lowered along
    // world y would fail.
    turn_bike(&in, side, 0.4f, centre);
    float idle[2][3], open[2][3];
    rider_elbow_poles(&in, idle);
    in.throttle = 1;
    rider_elbow_poles(&in, open);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(idle[0][k], open[0][k], 1e-5) << k;
        // Elements 1, 4 and 7 are the rider's y axis in a matrix stored by rows. Full throttle
        // moves the right pole 0.125 down that axis, and the left pole must not move.
        EXPECT_NEAR(idle[1][k] - 0.125f * in.rider_rotation[3 * k + 1], open[1][k], 1e-5) << k;
    }
}

TEST(RiderHead, OrthonormalForEveryVelocity)
{
    struct {
        const char *name;
        float velocity[3];
        float turn_axis[3];
        float turn;
    } cases[] = {
        {"still", {0, 0, 0}, {0, 1, 0}, 0},
        {"30 ft/s ahead", {0, 0, -30}, {0, 1, 0}, 0},
        {"backward", {0, 0, 12}, {0, 1, 0}, 0},
        {"sideways", {25, 0, 0}, {0, 1, 0}, 0},
        {"falling fast", {3, -80, -5}, {0, 1, 0}, 0},
        {"lying on its back, still", {0, 0, 0}, {1, 0, 0}, (float)M_PI / 2},
        {"face down, sliding back", {0, 0, 6}, {1, 0, 0}, -(float)M_PI / 2},
        {"upside down", {0, 0, -10}, {0, 0, 1}, (float)M_PI},
        {"turned, sideways", {-20, 1, 5}, {0, 1, 0}, 1.1f},
    };
    for (const auto &c : cases) {
        rider_pose_input in = design_pose();
        memcpy(in.rider_velocity, c.velocity, sizeof c.velocity);
        // Only the rider is turned; the velocity keeps the direction given in the table, so the
        // two can disagree as they do in a fall.
        axis_rotation(c.turn_axis, c.turn, in.rider_rotation);
        float position[3], rotation[9];
        rider_head_pose(&in, position, rotation);
        float columns[9];
        // The head matrix keeps its axes in columns, unlike the bone rotations, so it is
        // transposed to hand the check one axis after another.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                columns[3 * j + i] = rotation[3 * i + j];
        expect_orthonormal(columns, c.name);
        float head[3];
        world_point(in.rider_position, in.rider_rotation, in.head_point, head);
        EXPECT_LT(dist(position, head), 1e-5) << c.name;
    }
}

TEST(RiderHead, LooksForwardAndDownWithinTheNeck)
{
    // Upright and still: the face looks ahead and down; at speed the same way but
    // held by the neck limits, never further back than the rider's own back axis allows.
    for (float speed : {0.0f, 30.0f, 90.0f}) {
        rider_pose_input in = design_pose();
        // Ahead is -z, so a forward speed is a negative z velocity.
        in.rider_velocity[2] = -speed;
        float position[3], r[9];
        rider_head_pose(&in, position, r);
        // The third column is the head's back axis and the face looks the opposite way: positive z
        // here means looking ahead, and positive y means looking down.
        float back[3] = {r[2], r[5], r[8]};
        EXPECT_GT(back[2], 0.3f) << speed << ": the face points ahead";
        EXPECT_GT(back[1], 0.0f) << speed << ": and down";
        EXPECT_NEAR(0, back[0], 1e-5) << speed;
    }
    // Moving sideways turns the face toward the motion.
    rider_pose_input in = design_pose();
    in.rider_velocity[0] = 20;
    float position[3], r[9];
    rider_head_pose(&in, position, r);
    // The motion is toward +x, so a face turned that way has its back axis leaning to -x.
    EXPECT_LT(r[2], -0.05f);
}
