// Start-up checks of the file layer: the per-user folder and the log, the game data's
// fingerprint, the working set, and opening the per-user folder for the player.
#pragma once

// 1 when a search root holds the game data (its "zzzz.saf" digest matches), else 0.
int find_game_data(void);
// Computes and logs the working-set range for the machine's memory.
void set_working_set(void);
// Opens root 0 in the desktop's file browser.
void open_user_folder(void);

// The range set_working_set logs, for a machine with that much memory. 0 below 64 MiB.
int working_set_range(unsigned long long total_bytes, unsigned *minimum, unsigned *maximum);
