// The in-race HUD: the instruments and the overlay texts of the followed rider.
#pragma once

// "--draw-render-stats": the renderer's counts on screen.
extern int draw_render_stats;

// Switches the render statistics on and forgets their maxima ("renderstats").
void hud_reset_render_maxima(void);

void hud_draw(int slot);
void hud_text_overlay(int slot);
