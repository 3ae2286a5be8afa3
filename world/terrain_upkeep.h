// The per-frame upkeep of the ground: level-of-detail errors and derived lighting.
#pragma once

struct terrain_field;

// Advances the error pass by about budget units of work: 1 when the error arrays are
// complete for the current height_generation, 0 when the budget ran out first.
int terrain_update_errors(terrain_field *field, int budget);
// Once a frame: the error pass with budget 8000 and one low-detail block.
void terrain_update(terrain_field *field);
// Completes any pass at once and forgets the camera's cell.
void terrain_update_all(terrain_field *field);
// Refreshes every dirty shading (and normal-light) entry.
void terrain_refresh_shading(terrain_field *field);
