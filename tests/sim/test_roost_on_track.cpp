// Roost and ruts on the generated track through the simulation tick: a spinning rear
// wheel on the dirt throws roost behind the bike, the mud splashes, the scene draws the
// particles, and the ruts change the ground only along the wheels' path, the same every
// run.
#include "ride_fixture.h"
#include "core/random.h"
#include "sim/bike_control.h"
#include "sim/bike_roost.h"
#include "sim/roost_particles.h"
#include "sim/simulate_tick.h"
#include "sim/tick_links.h"
#include "world/erosion_messages.h"
#include "world/lighting.h"
#include "world/scene_render.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"

#include "support/gl_test.h"

#include <math.h>
#include <vector>

namespace {

const int view_width = 640, view_height = 480;
// The loop's west side runs toward -z, the way a bike faces in its design pose; the
// first mud patch lies across it at z = 512.
const float west_x = 188.0f;
const float dirt_z = 580.0f;

class RoostOnTrack : public bike_world<gl_window_test<view_width, view_height>> {
  protected:
    bike_record *bike = NULL;
    int frame_size[2] = {view_width, view_height};

    void SetUp() override
    {
        bike_world::SetUp();
        register_library_hooks();
        lighting_reset();
        scene_links_default();
        scene_links.frame_size = frame_size;
        track_set_folder("rabbithill");
        ASSERT_EQ(1, load_track());
        tick_links_default();
        tick_stages_default();
        tick_services_default();
        reset_race_clock();
        tick_links.current_tick = &race_clock.tick;
        roost_particles_reset();
        erode_queue_reset();
        random_seed(99);
        erosion_level = 0;
        roost_frequency = 1000;
    }
    void TearDown() override
    {
        scene_links_default();
        tick_links_default();
        tick_stages_default();
        erosion_level = 0;
        roost_particles_reset();
        unload_track();
        track_set_folder(NULL);
        bike_world::TearDown();
    }

    // A bike set up as a new configuration has it, put down on the ground at (x, z)
    // facing -z as a race start puts it, moving at speed toward -z.
    bike_record *ride(float x, float z, float speed)
    {
        bike = make();
        place_bike(bike, x, z, heading_toward(0, -1));
        apply_configured_setup(bike, 0);
        const float v[3] = {0, 0, -speed};
        launch_bike(bike, v);
        return bike;
    }
    void full_throttle()
    {
        bike_set_throttle(bike, 1);
        bike_set_clutch(bike, 1);
    }
};

// What the roost stage threw in each tick, seen just before the particles move.
struct throw_log {
    std::vector<roost_particle> thrown;
    const roost_particle *last_head;
};
throw_log throws;

void logging_particles_step(void)
{
    for (const roost_particle *p = roost_active; p && p != throws.last_head; p = p->next)
        throws.thrown.push_back(*p);
    roost_particles_step();
    throws.last_head = roost_active;
}

TEST_F(RoostOnTrack, SpinningRearWheelThrowsDirtBackAndUp)
{
    ride(west_x, dirt_z, 0);
    float start_z = (float)dBodyGetPosition(bike->bodies[bike_frame])[2];
    full_throttle();
    tick_stages.roost_particles_step = logging_particles_step;
    throws = throw_log{{}, roost_active};
    int from_rear = 0, from_front = 0;
    double backward = 0, upward = 0;
    for (int t = 0; t < 128; t++) {
        size_t before = throws.thrown.size();
        tick_bike(bike);
        const dReal *rear = dBodyGetPosition(bike->bodies[bike_rear_wheel]);
        const dReal *front = dBodyGetPosition(bike->bodies[bike_front_wheel]);
        for (size_t k = before; k < throws.thrown.size(); k++) {
            const roost_particle &p = throws.thrown[k];
            ASSERT_EQ(1, p.type->kind) << "no splash on dirt";
            float to_rear = hypotf(p.x - (float)rear[0], p.z - (float)rear[2]);
            float to_front = hypotf(p.x - (float)front[0], p.z - (float)front[2]);
            if (to_front < to_rear) {
                from_front++;  // the front tyre catching up with the ground
                continue;
            }
            from_rear++;
            ASSERT_GT(p.z, (float)rear[2] - 1.5f) << "not ahead of the rear tyre, tick " << t;
            backward += p.vz;
            upward += p.vy;
        }
    }
    ASSERT_GT(from_rear, 100);
    EXPECT_LT(from_front, from_rear / 4);
    const dReal *frame = dBodyGetPosition(bike->bodies[bike_frame]);
    EXPECT_LT(frame[2], start_z - 2) << "the bike moved off";
    EXPECT_GT(backward / from_rear, 1.0) << "thrown backward (the bike faces -z)";
    EXPECT_GT(upward / from_rear, 1.0) << "and up";
}

TEST_F(RoostOnTrack, RidingThroughMudSplashes)
{
    ride(west_x, 545, 20);
    tick_stages.roost_particles_step = logging_particles_step;
    throws = throw_log{{}, roost_active};
    for (int t = 0; t < 192; t++)
        tick_bike(bike);
    int splashes = 0;
    for (const roost_particle &p : throws.thrown) {
        if (p.type->kind != 2)
            continue;
        splashes++;
        // Thrown from a contact in the mud, and spread a little along the throw.
        int mud = 0;
        for (float dz : {-0.5f, 0.0f, 0.5f})
            mud |= ground_tile_at(track_state.terrain, p.x, p.z + dz) == 3;
        EXPECT_TRUE(mud) << "thrown where the mud is, z " << p.z;
    }
    EXPECT_GT(splashes, 50);
}

TEST_F(RoostOnTrack, SceneDrawsTheThrownParticles)
{
    ride(west_x, dirt_z, 0);
    float eye[3] = {west_x + 8, 0, dirt_z + 14};
    eye[1] = (float)terrain_height_at(track_state.terrain, eye[0], eye[2]) + 4;
    float target[3] = {west_x, eye[1] - 3, dirt_z};
    float M[9];
    ASSERT_EQ(1, scene_look_at(eye, target, M));
    render_scene(eye, M, 75, -1);
    int before = render_stats.billboards_drawn;

    full_throttle();
    for (int t = 0; t < 128; t++)
        tick_bike(bike);
    ASSERT_GT(roost_particles_live(), 0);
    render_scene(eye, M, 75, -1);
    EXPECT_GT(render_stats.billboards_drawn, before + 20);
}

// Heights of the loaded ground.
std::vector<float> heights()
{
    const terrain_field *f = track_state.terrain;
    return std::vector<float>(f->heights, f->heights + (size_t)f->n * f->n);
}

class RutsOnTrack : public RoostOnTrack {
  protected:
    std::vector<float> path;  // x, z of every wheel contact

    // Five seconds down the west side, through the mud, at the erosion level.
    void ride_five_seconds(int level)
    {
        erosion_level = level;
        race_clock.tick = 0;
        random_seed(5);
        erode_queue_reset();
        roost_particles_reset();
        path.clear();
        ride(west_x, 590, 20);
        bike_set_clutch(bike, 1);
        for (int t = 0; t < 5 * 128; t++) {
            bike_set_throttle(bike, forward_speed(bike) < 20 ? 0.5f : 0.1f);
            tick_bike(bike);
            for (const wheel_contact *w : {&bike->front_contact, &bike->rear_contact})
                if (w->depth > 0) {
                    path.push_back(w->contact_point[0]);
                    path.push_back(w->contact_point[2]);
                }
        }
        destroy_bike(bike);
        bikes.clear();
    }
};

TEST_F(RutsOnTrack, WheelsChangeTheGroundOnlyAlongTheirPathAndTheSameEveryRun)
{
    const terrain_field *field = track_state.terrain;
    const std::vector<float> loaded = heights();
    ride_five_seconds(0);
    EXPECT_EQ(loaded, heights()) << "erosion off";

    ride_five_seconds(512);
    const std::vector<float> first = heights();
    ASSERT_GT(path.size(), 2u * 5 * 128) << "the wheels stayed on the ground";
    float reach = 0;
    for (int tile : {0, 3})
        reach = fmaxf(reach, field->materials[tile].erode_radius + field->materials[tile].erode_displacement);
    int changed = 0;
    for (int z = 0; z < field->n; z++)
        for (int x = 0; x < field->n; x++) {
            size_t k = (size_t)z * field->n + x;
            if (first[k] == loaded[k])
                continue;
            changed++;
            float nearest = 1e9f;
            for (size_t i = 0; i < path.size(); i += 2)
                nearest = fminf(nearest, hypotf(x * field->cell - path[i], z * field->cell - path[i + 1]));
            ASSERT_LE(nearest, reach + field->cell) << "vertex " << x << ", " << z;
        }
    EXPECT_GT(changed, 50);

    std::copy(loaded.begin(), loaded.end(), field->heights);
    ride_five_seconds(512);
    EXPECT_EQ(first, heights()) << "a second run digs the same ruts";
}

}  // namespace
