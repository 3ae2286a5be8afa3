// The running order (rows in world/scene_render.h until the front end holds them): one
// row per rider in the race, row 0 leading.
#pragma once

// Rebuilds the running order from every slot that holds a bike and sorts it: more
// entries passed first, then the earlier last crossing, then the lower slot.
void update_standings(void);
