// Digests of the generated game data, recorded by the build.
#pragma once

// RIPEMD-160 of the first MiB of the game data's "zzzz.saf", 40 lower-case digits.
extern const char expected_game_data_digest[];
// RIPEMD-160 of the seven generic bike and rider collision shapes, fed in the order the
// start-up check reads them.
extern const char expected_shapes_digest[];
