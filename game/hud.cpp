// Least bodies until the HUD is built: nothing is drawn.
#include "game/hud.h"

int draw_render_stats;
static int render_maxima[7];

void hud_reset_render_maxima(void)
{
    draw_render_stats = 1;
    for (int &m : render_maxima)
        m = 0;
}

void hud_draw(int)
{
}

void hud_text_overlay(int)
{
}
