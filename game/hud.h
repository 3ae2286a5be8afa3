// The in-race HUD: the instruments and the overlay texts of the followed rider.
#pragma once

void draw_hud(int slot);
void draw_hud_overlay(int slot);
