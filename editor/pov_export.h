// Writing the loaded track as a scene fragment for an outside ray tracer: "track.pov"
// in the track's folder, declarations only (the statue models as meshes, a union of the
// placed statues, a union of billboard macro calls, the ground as a height field).
#pragma once

struct vfile;

// Writes "track.pov" through the track-file writer, so a failed export keeps the old
// file: 1, or 0 with the writer's message on the console.
int pov_export_track(void);
// The identifier a file name gives: from its last "/" (kept, as "_") to its last ".",
// a leading "@" skipped, "_" first when it starts with a digit, every character but a
// letter or digit written as "_".
void pov_write_identifier(vfile *file, const char *name);
