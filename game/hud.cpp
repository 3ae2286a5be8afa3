// Least bodies until the HUD is built: nothing is drawn.
#include "game/hud.h"

void draw_hud(int slot)
{
}

void draw_hud_overlay(int slot)
{
}
