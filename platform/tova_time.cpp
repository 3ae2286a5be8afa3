// Time for the platform library: milliseconds from CLOCK_MONOTONIC, kept 64-bit inside.
// Event times and log stamps use the same scale.
#include "platform/tova_time.h"

#include <sched.h>
#include <time.h>

unsigned long long tova_time_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (unsigned long long)now.tv_sec * 1000ull + (unsigned long long)now.tv_nsec / 1000000ull;
}

int tova_get_time(unsigned *seconds, unsigned *microseconds)
{
    unsigned long long ms = tova_time_ms();
    if (seconds)
        *seconds = (unsigned)(ms / 1000);
    if (microseconds)
        *microseconds = (unsigned)(ms % 1000) * 1000u;
    return 1;
}

static void sleep_ms(unsigned long long ms)
{
    struct timespec span;
    span.tv_sec = (time_t)(ms / 1000);
    span.tv_nsec = (long)(ms % 1000) * 1000000L;
    while (nanosleep(&span, &span) != 0) {
    }
}

void tova_sleep(unsigned seconds, unsigned microseconds)
{
    unsigned long long start = tova_time_ms();
    unsigned long long duration = (unsigned long long)seconds * 1000ull + microseconds / 1000u;
    // The coarse sleep stops a millisecond short; the yield loop lands on time.
    sleep_ms(duration < 2 ? duration : duration - 1);
    while (tova_time_ms() < start + duration)
        sched_yield();
}
