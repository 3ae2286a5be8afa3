// Moving a demo's playback back or forward by whole seconds.
#pragma once

// "--accurate-skip": skips step the world rather than restoring states.
extern int accurate_skip;

void demo_seek(float seconds);
