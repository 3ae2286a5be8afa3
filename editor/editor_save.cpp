// Saving and edinfo. editor_save calls each track writer in turn and keeps going past a
// failure, so one file that cannot be written costs only that file. edinfo is written
// through a temporary file renamed into place. The reader takes "add_gradient" and
// "add_point" lines (the keyword ends at white space or the line's end); a line whose
// numbers do not all scan, or are not finite, or lie beyond a million feet, is ignored,
// so a damaged file can never put an unusable height into the ground.
#include "editor/editor_save.h"

#include "core/alloc.h"
#include "core/console.h"
#include "core/vfile.h"
#include "editor/editor_state.h"
#include "editor/gradient.h"
#include "editor/gradient_ops.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/timing_gates.h"
#include "world/track.h"
#include "world/track_objects.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

static const float edinfo_limit = 1e6f;

void editor_save(void)
{
    int saved = write_billboards();
    saved = write_timing_gates() && saved;
    saved = terrain_save(editor_state.terrain) && saved;
    saved = write_statues() && saved;
    saved = write_edinfo() && saved;
    if (!saved) {
        editor_state.status = "Save failed!";
        return;
    }
    editor_state.terrain->modified_flags &= ~2;
    editor_state.status = "Saved!";
}

int write_edinfo(void)
{
    track_file_writer writer;
    if (!track_file_write_begin(&writer, "edinfo"))
        return 0;
    for (int i = 0; i < editor_state.gradients.count; i++) {
        const gradient *g = gradient_at(i);
        vfile_printf(writer.file, "add_gradient %f %f %f %f\n", g->x0, g->z0, g->x1, g->z1);
        int m = g->points.count < g->segment_types.count ? g->points.count : g->segment_types.count;
        for (int k = 0; k < m; k++) {
            const gradient_point *p = (const gradient_point *)growable_array_at(&g->points, k);
            int type = *(const uint8_t *)growable_array_at(&g->segment_types, k);
            vfile_printf(writer.file, "add_point %d %f %f\n", type, p->distance, p->height);
        }
    }
    return track_file_write_end(&writer);
}

// The rest of the line after the keyword and its white space, or null when the line is
// not that command.
static const char *command_arguments(const char *line, const char *keyword)
{
    size_t length = strlen(keyword);
    if (strncmp(line, keyword, length) != 0)
        return NULL;
    const char *rest = line + length;
    if (*rest && !isspace((unsigned char)*rest))
        return NULL;
    while (isspace((unsigned char)*rest))
        rest++;
    return rest;
}

static int usable(const float *values, int count)
{
    for (int i = 0; i < count; i++)
        if (!isfinite(values[i]) || fabsf(values[i]) > edinfo_limit) {
            console_print("edinfo: ignored a line with a number that is not a usable distance or height\n");
            return 0;
        }
    return 1;
}

void edinfo_line(const char *line)
{
    while (isspace((unsigned char)*line))
        line++;
    const char *rest;
    if ((rest = command_arguments(line, "add_gradient")) != NULL) {
        float v[4];
        if (sscanf(rest, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4 || !usable(v, 4))
            return;
        editor_new_gradient();
        gradient *g = current_gradient_record();
        if (!g)
            return;
        gradient_clear_points(g);
        g->x0 = v[0], g->z0 = v[1], g->x1 = v[2], g->z1 = v[3];
    } else if ((rest = command_arguments(line, "add_point")) != NULL) {
        int type;
        float v[2];
        gradient *g = current_gradient_record();
        if (!g || sscanf(rest, "%d %f %f", &type, &v[0], &v[1]) != 3 || !usable(v, 2))
            return;
        gradient_append_point(g, v[0], v[1], type == 1 ? segment_curve : segment_line);
    }
}

void read_edinfo(void)
{
    const char *folder = track_state.track_folder ? track_state.track_folder : "";
    char name[1200];
    if ((size_t)snprintf(name, sizeof name, "@%s/edinfo", folder) >= sizeof name)
        return;
    vfile *file = vfile_open(name, "rb");
    if (!file)
        return;
    char line[1000];
    while (vfile_gets(file, line, sizeof line))
        edinfo_line(line);
    vfile_close(file);
}
