// The clock and sleeping. Time counts from an origin fixed by the system's monotonic clock.
#pragma once

// Milliseconds on the monotonic clock, 64-bit so it never wraps.
unsigned long long tova_time_ms(void);

// The same time as whole seconds and microseconds (a multiple of 1000). Always 1.
int tova_get_time(unsigned *seconds, unsigned *microseconds);

// Returns once that much time has passed: sleeps for most of it, then yields until done.
void tova_sleep(unsigned seconds, unsigned microseconds);
