// The marshals of the generated track under a real OpenGL context: a rider who goes down
// in the simulation tick makes the flaggers of the checkpoint it rides toward wave.
#include "support/gl_test.h"
#include "tick_fixture.h"

#include "grid_fixture.h"

#include <math.h>

static int entries_passed = 2;

static int one_row(int row, int *slot, int *entries)
{
    if (row != 0)
        return 0;
    *slot = 0, *entries = entries_passed;
    return 1;
}

class TickFlaggers : public tick_world<gl_window_test<320, 240>> {
  protected:
    void SetUp() override
    {
        tick_world::SetUp();
        ASSERT_TRUE(load_rabbit_hill());
        scene_links.order_row = one_row;
        drop = 0;
    }
    // For each flagger that watches the checkpoint (and not the one excluded): whether it
    // shows its waving texture.
    static std::vector<bool> waving(int checkpoint, int excluded = -2)
    {
        std::vector<bool> out;
        for (int k = 0; k < track_state.flaggers.count; k++) {
            const flagger *f = track_flagger(k);
            bool watches = false, excluded_one = false;
            for (int c : f->checkpoints)
                watches |= c == checkpoint, excluded_one |= c == excluded;
            if (watches && !excluded_one)
                out.push_back(track_billboard(f->billboard_index)->texture == f->waving_texture);
        }
        return out;
    }
    static void draw_a_frame(void)
    {
        float eye[3] = {512, 200, 512}, target[3] = {512, 0, 511}, M[9];
        ASSERT_TRUE(scene_look_at(eye, target, M));
        render_scene(eye, M, 90, -1);
    }
};

TEST_F(TickFlaggers, ADownedRiderMakesTheFlaggersOfItsNextCheckpointWave)
{
    int next = track_state.lap_sequence[entries_passed] % track_lap_entry_tag;
    ASSERT_FALSE(waving(next).empty()) << "the generated track has a flagger at that checkpoint";
    bike_record *bike = put(0, 0);
    ASSERT_EQ(1, place_on_start_grid(bike, 0));
    for (int t = 0; t < 64; t++)
        simulate_tick();
    draw_a_frame();
    EXPECT_EQ(0, bike->rider_down);
    EXPECT_EQ(std::vector<bool>(waving(next).size(), false), waving(next)) << "a rider on its wheels";

    // Laid on its side a little above the ground: it falls, and a part other than a wheel
    // touches down.
    dBodyID frame = bike->bodies[bike_frame];
    const dReal *p = dBodyGetPosition(frame);
    float at[3] = {(float)p[0], (float)p[1], (float)p[2]};
    bike_reset_bodies(bike);
    rotate_bike_bodies(bike, 0, 0, 1, 1.5707964f);
    const dReal *q = dBodyGetPosition(frame);
    bike_move(bike, at[0] - (float)q[0], at[1] + 1 - (float)q[1], at[2] - (float)q[2]);
    for (int t = 0; t < 256 && !bike->rider_down; t++)
        simulate_tick();
    ASSERT_NE(0, bike->rider_down);
    draw_a_frame();
    EXPECT_EQ(std::vector<bool>(waving(next).size(), true), waving(next)) << "the rider is down";
    int other = track_state.lap_sequence[entries_passed + 2] % track_lap_entry_tag;
    ASSERT_FALSE(waving(other, next).empty());
    EXPECT_EQ(std::vector<bool>(waving(other, next).size(), false), waving(other, next)) << "only its next checkpoint";
}
