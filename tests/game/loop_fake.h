// A fake clock, event queue and frame source for the loops: time moves only when the
// test or a sleep moves it, events carry their own stamps, and a frame is either shown
// (counted) or withheld as for a minimised window.
#pragma once

#include "game/frame_loop.h"
#include "platform/tova_window.h"

#include <deque>
#include <math.h>

struct fake_event {
    unsigned code;
    int pressed;
    double stamp;
};

struct loop_fake {
    static double clock;
    static std::deque<fake_event> events;
    static bool frame_shown;    // begin_frame gives a frame
    static int frames_begun;    // frames given
    static int sleeps;
    static double slept;
    static double frame_cost;   // time a begin_frame takes, shown or not
    static tova_frame frame;

    static double now() { return clock; }
    static void sleep(unsigned seconds, unsigned microseconds)
    {
        sleeps++;
        slept += seconds + microseconds * 1e-6;
        clock += seconds + microseconds * 1e-6;
    }
    static int take(unsigned *code, int *pressed)
    {
        *code = events.front().code;
        *pressed = events.front().pressed;
        events.pop_front();
        return 1;
    }
    static int poll(tova_window *, unsigned *code, int *pressed)
    {
        return events.empty() ? 0 : take(code, pressed);
    }
    static int poll_until(tova_window *, unsigned *code, int *pressed, unsigned seconds, unsigned microseconds)
    {
        double t = seconds + microseconds * 1e-6;
        return events.empty() || events.front().stamp > t + 1e-7 ? 0 : take(code, pressed);
    }
    static tova_frame *begin(tova_window *)
    {
        clock += frame_cost;
        if (!frame_shown)
            return nullptr;
        frames_begun++;
        return &frame;
    }
    static int end(tova_window *) { return 1; }

    static void install(double start = 100.0)
    {
        clock = start;
        events.clear();
        frame_shown = false;
        frames_begun = sleeps = 0;
        slept = frame_cost = 0;
        frame.width = 64;
        frame.height = 48;
        loop_services = loop_services_record{now, sleep, poll, poll_until, begin, end};
    }
    static void event(unsigned code, int pressed, double stamp) { events.push_back({code, pressed, stamp}); }
};

inline double loop_fake::clock;
inline std::deque<fake_event> loop_fake::events;
inline bool loop_fake::frame_shown;
inline int loop_fake::frames_begun;
inline int loop_fake::sleeps;
inline double loop_fake::slept;
inline double loop_fake::frame_cost;
inline tova_frame loop_fake::frame;
