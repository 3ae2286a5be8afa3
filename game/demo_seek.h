// Moving a demo's playback back or forward by whole seconds.
#pragma once

// "--accurate-skip": skipping forward steps the world even in fixed-frame demos.
extern int accurate_skip;

// Only during a pure playback: a demo open, nothing recorded, every rider from history.
void demo_seek(float seconds);
