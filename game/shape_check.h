// The start-up check of the seven generic collision-shape files: connecting to a race
// server needs shapes that ride the same as everyone else's.
#pragma once

// 1 when the shapes' digest matched one of the expected digests; fixed for the run.
extern int shapes_verified;

// Digests the seven files (a missing one is skipped) and sets shapes_verified.
void verify_collision_shapes(void);
// The digest verify_collision_shapes compares, as 40 lower-case hexadecimal digits.
void collision_shapes_digest(char out[41]);
