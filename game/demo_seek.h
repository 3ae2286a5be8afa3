// Moving a demo's playback back or forward by whole seconds.
#pragma once

void demo_seek(float seconds);
