// Track cameras.
//
// "cameras" reads like a script, line by line: "fov" and "autofovsize" set the field of
// view and automatic size of the cameras added after them, "addcamera x height z"
// (at the very start of its line) adds a camera there, and a "gate" line lists the
// timing gates (0..255) at which the camera added next takes over. Any other line is
// passed over. The gate table may therefore point one past the last camera when a
// gate line ends the file; whoever switches cameras checks the index against the count.
// A number that is not finite (nan, inf, or too large for a float) makes its line one
// that is passed over: such a camera or view angle would blank the picture.
#include "world/track_cameras.h"
#include "core/alloc.h"
#include "core/vfile.h"
#include "platform/tova_log.h"
#include "assets/texture_manager.h"
#include "world/terrain_field.h"
#include "world/text_scan.h"
#include "world/track.h"

#include <ctype.h>
#include <math.h>
#include <string.h>

track_camera *track_camera_at(int index)
{
    return (track_camera *)growable_array_at(&track_state.cameras, index);
}

void track_cameras_free(void)
{
    growable_array_free(&track_state.cameras);
}

// The numbers of a gate line after its word: each names a gate for the next camera.
static void read_gate_numbers(const char *p)
{
    for (;;) {
        while (isspace((unsigned char)*p))
            p++;
        if (!isdigit((unsigned char)*p))
            return;  // missing or negative
        long gate = 0;
        while (isdigit((unsigned char)*p)) {
            gate = gate * 10 + (*p++ - '0');
            if (gate > 255)
                return;
        }
        track_state.camera_gate_table[gate] = track_state.cameras.count;
    }
}

void read_track_cameras(const char *file_name)
{
    track_camera current;
    memset(&current, 0, sizeof current);
    current.field_of_view = 90.0f;
    for (int i = 0; i < track_camera_gates; i++)
        track_state.camera_gate_table[i] = -1;
    if (!track_state.cameras.data && !growable_array_init(&track_state.cameras, (int)sizeof(track_camera)))
        fatal_out_of_memory();
    track_state.cameras.count = 0;
    vfile *file = vfile_open(file_name, "rb");
    if (!file)
        return;
    char line[1024];
    while (vfile_gets(file, line, sizeof line)) {
        float x, height, z, value;
        if (text_scan(line, "addcamera %f %f %f", &x, &height, &z) == 3) {
            const float numbers[] = {x, height, z};
            if (!text_values_finite(numbers, 3))
                continue;
            track_camera camera = current;
            camera.x = x;
            camera.z = z;
            camera.y = (track_state.terrain ? (float)terrain_height_at(track_state.terrain, x, z) : 0.0f) + height;
            if (!growable_array_append(&track_state.cameras, &camera))
                fatal_out_of_memory();
        } else if (text_scan(line, "fov %f", &value) == 1) {
            if (isfinite(value))
                current.field_of_view = fabsf(value);
        } else if (text_scan(line, "autofovsize %f", &value) == 1) {
            if (isfinite(value))
                current.auto_fov_size = fabsf(value);
        } else {
            const char *p = line;
            while (isspace((unsigned char)*p))
                p++;
            if (strncmp(p, "gate", 4) == 0 && (p[4] == 0 || isspace((unsigned char)p[4])))
                read_gate_numbers(p + 4);
        }
    }
    if (vfile_error(file))
        tova_log("Error reading %.900s: the file is damaged\n", file_name);
    vfile_close(file);
    if (debug_level >= 1)
        tova_log("%d cameras found\n", track_state.cameras.count);
}
