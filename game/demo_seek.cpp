// Least body until demo playback is built: no demo plays, so nothing moves.
#include "game/demo_seek.h"

int accurate_skip;

void demo_seek(float seconds)
{
}
