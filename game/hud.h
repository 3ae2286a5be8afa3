// The in-race HUD: the instruments and the overlay texts of the followed rider.
#pragma once

// "--draw-render-stats": the renderer's counts on screen.
extern int draw_render_stats;

void draw_hud(int slot);
void draw_hud_overlay(int slot);
