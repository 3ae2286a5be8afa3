// Least bodies until demos are built: nothing is recorded and no demo opens.
#include "game/demo_files.h"

demo_recording_record demo_recording;

void demo_record_start(void)
{
}

void demo_record_stop(void)
{
}

void demo_record_tick(int)
{
}

int demo_play_open(void)
{
    return 0;
}

void demo_play_tick(void)
{
}

void demo_play_close(void)
{
}
