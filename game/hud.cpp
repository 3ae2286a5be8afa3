// Least bodies until the HUD is built: nothing is drawn.
#include "game/hud.h"

int draw_render_stats;

void draw_hud(int slot)
{
}

void draw_hud_overlay(int slot)
{
}
