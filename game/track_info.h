// The track information file: "<folder>.trackinfo" in the per-user folder, six lines
// describing the loaded track for track makers and tools.
#pragma once

// Writes the file through a temporary file and says where it went, or
// "Can't write '<folder>.trackinfo'" with the old file kept. Nothing without a track.
void save_track_info(void);
