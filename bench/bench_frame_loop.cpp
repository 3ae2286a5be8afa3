// One fixed step of the loop with an empty world: two input events read and dispatched,
// the control rows summed, the network client and the world stepped. A step has 7.8 ms
// of real time; this is the loop's own share of it.
#include "game/bindings.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/startup.h"

#include <benchmark/benchmark.h>

static double fake_clock = 100;
static unsigned queued_codes[2];
static int queued_pressed[2];
static int queued;

static double fake_now(void)
{
    return fake_clock;
}

static void fake_sleep(unsigned seconds, unsigned microseconds)
{
    fake_clock += seconds + microseconds * 1e-6;
}

static int fake_poll(tova_window *, unsigned *code, int *pressed)
{
    if (queued == 2)
        return 0;
    *code = queued_codes[queued];
    *pressed = queued_pressed[queued];
    queued++;
    return 1;
}

static int fake_poll_until(tova_window *window, unsigned *code, int *pressed, unsigned, unsigned)
{
    return fake_poll(window, code, pressed);
}

static void BM_OneStep(benchmark::State &state)
{
    loop_services = loop_services_record{fake_now, fake_sleep, fake_poll, fake_poll_until, NULL, NULL};
    frame_loop_reset();
    menu_page_id = -1;
    for (int b = 0; b < binding_count; b++)
        control_bindings[b].key_code = 2000 + b;
    queued_codes[0] = queued_codes[1] = control_bindings[binding_throttle].key_code;
    queued_pressed[0] = 1;
    for (auto _ : state) {
        queued = 0;
        game_clock += 1.0 / 128;
        run_steps(fake_clock);
        benchmark::DoNotOptimize(rider_controls[1]);
    }
    loop_services_default();
}
BENCHMARK(BM_OneStep);
