// The capture of a binding's input. Start clears the captured key and opens every axis
// the devices offer, noting each one's rest reading as its peak. While the capture runs,
// the step loop hands it each pressed key (the first one with a name is kept) and polls
// it once a step: an axis that moved more than half its range from rest and has held
// its peak for 0.25 s wins over a key; a key wins once 0.25 s have passed since it was
// pressed. The winner's axis handle moves to the binding; every other watched axis is
// closed when the capture ends or Esc cancels it. The watch is logged only at debug
// level 1 or more.
#include "game/binding_capture.h"
#include "game/bindings.h"
#include "game/frame_loop.h"
#include "game/startup.h"
#include "assets/texture_manager.h"
#include "core/string_pool.h"
#include "platform/tova_input.h"
#include "platform/tova_log.h"

#include <math.h>
#include <stddef.h>
#include <stdlib.h>

int binding_capture_row = -1;
const char *binding_capture_name;
unsigned binding_capture_code;
double binding_capture_time;

static const char **platform_names(void)
{
    return main_window ? tova_get_device_names(main_window) : NULL;
}

static tova_axis *platform_open(const char *name)
{
    return main_window ? tova_open_axis(main_window, name) : NULL;
}

static double clock_now(void)
{
    return game_clock;
}

const binding_capture_inputs binding_capture_platform = {platform_names, platform_open, tova_read_axis,
                                                         tova_close_axis, clock_now};
binding_capture_inputs binding_capture_devices = binding_capture_platform;

struct axis_watch {
    const char *name;
    tova_axis *axis;  // null when it failed to open or went to the binding
    float rest, peak;
};
static axis_watch *watches;
static int watch_count;

static void end_watching(void)
{
    for (int i = 0; i < watch_count; i++)
        if (watches[i].axis)
            binding_capture_devices.close_axis(watches[i].axis);
    free(watches);
    watches = NULL;
    watch_count = 0;
    binding_capture_row = -1;
    if (debug_level >= 1)
        tova_log("Done watching pots\n");
}

void binding_capture_start(int row)
{
    if (binding_capture_row >= 0)
        end_watching();
    binding_capture_name = NULL;
    binding_capture_code = 0;
    binding_capture_time = binding_capture_devices.now();
    binding_capture_row = row;
    const char **names = binding_capture_devices.device_names();
    int count = 0;
    while (names && names[count])
        count++;
    if (debug_level >= 1)
        tova_log("Watching pots\n");
    watches = count ? (axis_watch *)calloc((size_t)count, sizeof *watches) : NULL;
    watch_count = watches ? count : 0;
    for (int i = 0; i < watch_count; i++) {
        watches[i].name = names[i];
        watches[i].axis = binding_capture_devices.open_axis(names[i]);
        if (watches[i].axis)
            watches[i].rest = watches[i].peak = binding_capture_devices.read_axis(watches[i].axis) / 32768.0f;
        if (debug_level >= 1)
            tova_log("\t%s %s\n", names[i], watches[i].axis ? "Ok" : "Failed");
    }
}

void binding_capture_poll(void)
{
    if (binding_capture_row < 0 || binding_capture_row >= binding_count)
        return;
    control_binding *binding = &control_bindings[binding_capture_row];
    double now = binding_capture_devices.now();
    for (int i = 0; i < watch_count; i++) {
        axis_watch *w = &watches[i];
        if (!w->axis)
            continue;
        float v = binding_capture_devices.read_axis(w->axis) / 32768.0f;
        int moved = fabsf(w->rest - v) > fabsf(w->rest - w->peak);
        if (moved) {
            w->peak = v;
            binding_capture_time = now;
            continue;
        }
        if (now - binding_capture_time > 0.25 && fabsf(w->peak - w->rest) > 0.5f) {
            binding->key_name = NULL;
            binding->key_code = 0;
            binding->axis_name = intern_string(w->name);
            if (binding->axis)
                binding_capture_devices.close_axis(binding->axis);
            binding->axis = w->axis;
            w->axis = NULL;
            binding->axis_min = w->rest + 0.0625f * (w->peak - w->rest);
            binding->axis_max = w->rest + 0.9375f * (w->peak - w->rest);
            end_watching();
            return;
        }
    }
    if (binding_capture_name && now - binding_capture_time > 0.25) {
        binding->key_name = intern_string(binding_capture_name);
        binding->key_code = binding_capture_code;
        binding->axis_name = NULL;
        if (binding->axis)
            binding_capture_devices.close_axis(binding->axis);
        binding->axis = NULL;
        end_watching();
    }
}

void binding_capture_cancel(void)
{
    if (binding_capture_row >= 0)
        end_watching();
    binding_capture_row = -1;
    binding_capture_name = NULL;
    binding_capture_code = 0;
}
