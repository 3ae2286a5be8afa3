// The simulation tick with the race's records of its own: 160 slots, their kinds, the
// session's ticks and the network client's values, linked into the tick (and, with the
// generated track loaded, into the scene) for each test and the defaults put back after
// it. Bikes put into slots are freed with the slots, so the ghost restart may destroy and
// make them as the race would. Base: the test class beneath (a drawing suite's window).
#pragma once

#include "bike_fixture.h"
#include "sim/bike_activity.h"
#include "sim/simulate_tick.h"
#include "sim/tick_links.h"
#include "world/track.h"
#include "world/scene_render.h"
#include "world/track_loader.h"
#include "world/track_objects.h"

#include <string>
#include <vector>

template <class Base = ::testing::Test> class tick_world : public bike_world<Base> {
  protected:
    int tick = 0, drop = 1792, single_rider = 0, followed = 0, rows = 0;
    bike_record *slots[tick_rider_slots] = {};
    int kinds[tick_rider_slots] = {};
    int socket = -1, own_slot = tick_no_slot, participation = tick_no_slot;
    float off_course_bias = 10.0f;
    uint32_t newest_state[tick_rider_slots] = {};

    // What the recording stages and services saw, in order.
    static std::vector<std::string> events;
    static tick_world *current;
    bool track_loaded = false;

    void SetUp() override
    {
        bike_world<Base>::SetUp();
        current = this;
        events.clear();
        tick_links = tick_links_record{&tick,   &drop,     &single_rider,  slots,          kinds,
                                       &followed, &rows,   &socket,        &own_slot,      &participation,
                                       &off_course_bias,   newest_state};
        tick_stages_default();
        tick_services_default();
        false_start_penalty = 0;
        erosion_level = 0;
        time_trial_best_lap = time_trial_last_lap = 0;
        telemetry_on = 0;
        telemetry_index = telemetry_samples;
        start_gates_raise();
    }
    void TearDown() override
    {
        for (bike_record *&bike : slots)
            if (bike)
                destroy_bike(bike), bike = NULL;
        if (track_loaded)
            unload_track();
        scene_links_default();
        tick_links_default();
        tick_stages_default();
        tick_services_default();
        current = NULL;
        bike_world<Base>::TearDown();
    }
    // The generated track, with the scene reading the same race records and the world's
    // calls into the libraries above it registered as the program registers them.
    bool load_rabbit_hill()
    {
        register_library_hooks();
        track_set_folder("rabbithill");
        track_loaded = load_track() == 1;
        scene_links.current_tick = &tick;
        scene_links.gate_drop_tick = &drop;
        scene_links.rider_slots = slots;
        scene_links.rider_slot_kind = kinds;
        return track_loaded;
    }

    bike_record *put(int slot, int kind, const char *model = "vz250f(2017)")
    {
        slots[slot] = create_bike(model, slot, "7", NULL, NULL, NULL, NULL);
        kinds[slot] = kind;
        return slots[slot];
    }
    static int slot_of(const bike_record *bike)
    {
        for (int s = 0; s < tick_rider_slots; s++)
            if (current->slots[s] == bike)
                return s;
        return -1;
    }
    static void note(const std::string &text) { events.push_back(text); }
    static void note(const char *what, const bike_record *bike) { note(what + (" " + std::to_string(slot_of(bike)))); }

    // Every stage a no-op except that it is noted: the tick's order without physics.
    void record_stages()
    {
        tick_stages.bike_prestep_contacts = [](bike_record *b) { note("prestep", b); };
        tick_stages.bike_object_collision = [](bike_record *b, shape_instance *, dBodyID, const float *,
                                               const float *) { return 0; };
        tick_stages.bike_bike_collision = [](bike_record *a, bike_record *b, int online) {
            note("pair " + std::to_string(slot_of(a)) + " " + std::to_string(slot_of(b)));
            return 0;
        };
        tick_stages.emit_bike_roost = [](bike_record *b, int simulated) {
            note("roost " + std::to_string(slot_of(b)) + (simulated ? "" : " remote"));
        };
        tick_stages.world_step = [] { note("world"); };
        tick_stages.record_bike_ruts = [](bike_record *b) { note("ruts", b); };
        tick_stages.erode_apply_queue = [](const float *, float amount, int32_t) {
            note("erode " + std::to_string(amount));
        };
        tick_stages.robot_drive = [](bike_record *b) { note("robot", b); };
        tick_stages.bike_activity_decay = [](bike_record *b) { note("decay", b); };
        tick_stages.bike_step = [](bike_record *b) { note("step", b); };
        tick_stages.bike_progress_tick = [](bike_record *b) { note("progress", b); };
        tick_stages.roost_particles_step = [] { note("particles"); };
        tick_services.apply_history_to_rider = [](int slot, int t) {
            note("history " + std::to_string(slot) + " at " + std::to_string(t));
        };
        tick_services.demo_record_tick = [](int force) {
            note("record " + std::to_string(force) + " at " + std::to_string(*tick_links.current_tick));
        };
        tick_services.demo_play_tick = [] { note("play"); };
    }
    // The events whose text begins with prefix.
    static std::vector<std::string> only(const std::string &prefix)
    {
        std::vector<std::string> out;
        for (const std::string &e : events)
            if (e.compare(0, prefix.size(), prefix) == 0)
                out.push_back(e);
        return out;
    }
};
template <class Base> std::vector<std::string> tick_world<Base>::events;
template <class Base> tick_world<Base> *tick_world<Base>::current;
typedef tick_world<> TickWorld;

// One statue per start gate, as the track loader makes them, without a model; each gets
// its own instance of the shape when one is named.
struct start_gate_statues {
    start_gate_statues(int count, const char *shape_name = NULL)
    {
        track_objects_create_tables();
        for (int k = 0; k < count; k++) {
            statue s = {};
            s.x = 500 + 3.5f * k, s.z = 500;
            object_orientation(s.orientation, s.x, s.z, 0);
            s.shape = shape_name ? instance_shape(shape_name) : NULL;
            s.hit_tick = -1;
            growable_array_append(&track_state.statues, &s);
            track_state.start_gate_statues[k] = k;
        }
        track_state.start_gate_count = count;
    }
    ~start_gate_statues()
    {
        track_state.start_gate_count = 0;
        track_objects_free_tables();
    }
};
