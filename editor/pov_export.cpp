// The scene export. The text, in order: with any statue, one "#declare" per distinct
// model name (first use in list order) and the "statues" union of every statue with a
// model; then the "billboards" union of every named billboard as a call of a macro the
// file does not define; then the ground, a height field over the track's own
// "terrain.png" scaled to the field and its height range. Numbers are "%f".
//
// Names become identifiers, which hold letters, digits and "_" only. A statue's texture
// name goes into a quoted string, so one holding a quote, a backslash or a control
// character is left out (with a message) rather than let a track's files end the string
// and add directives of their own.
#include "editor/pov_export.h"

#include "assets/model_draw.h"
#include "assets/qb_model.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_objects.h"

#include <ctype.h>
#include <string.h>

void pov_write_identifier(vfile *file, const char *name)
{
    if (!name)
        return;
    if (*name == '@')
        name++;
    const char *start = strrchr(name, '/');
    if (!start)
        start = name;
    const char *end = strrchr(start, '.');
    if (!end)
        end = start + strlen(start);
    if (start < end && isdigit((unsigned char)*start))
        vfile_putc(file, '_');
    for (const char *c = start; c < end; c++)
        vfile_putc(file, isalnum((unsigned char)*c) ? *c : '_');
}

static int safe_in_quotes(const char *text)
{
    for (const unsigned char *c = (const unsigned char *)text; *c; c++)
        if (*c == '"' || *c == '\\' || *c < 0x20 || *c == 0x7f)
            return 0;
    return 1;
}

static const char *model_name(const statue *s)
{
    return s->model && s->model->name ? s->model->name : NULL;
}

// 1 when an earlier statue has a model of the same name (compared exactly).
static int model_declared_before(int index)
{
    const char *name = model_name(track_statue(index));
    for (int k = 0; k < index; k++) {
        const char *earlier = model_name(track_statue(k));
        if (earlier && strcmp(earlier, name) == 0)
            return 1;
    }
    return 0;
}

static void write_statue(vfile *file, int index, const statue *s)
{
    vfile_printf(file, "\tobject {\n\t\t");
    pov_write_identifier(file, model_name(s));
    vfile_printf(file, "\n");
    const char *texture = s->texture ? texture_name(s->texture) : NULL;
    if (texture && !safe_in_quotes(texture)) {
        console_printf("Statue %d: its texture name holds a quote, backslash or control character; "
                       "no texture written\n", index);
        texture = NULL;
    }
    if (texture) {
        size_t length = strlen(texture);
        const char *kind = length > 4 && strcmp(texture + length - 4, ".ppm") == 0 ? "ppm" : "png";
        vfile_printf(file, "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n", kind,
                     texture[0] == '@' ? texture + 1 : texture);
    }
    const float *o = s->orientation;
    vfile_printf(file, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", o[0], o[3], o[6], o[1], o[4], o[7], o[2],
                 o[5], o[8]);
    vfile_printf(file, "\t\ttranslate <%f,%f,%f>\n", s->x, s->y, s->z);
    vfile_printf(file, "\t}\n");
}

static void write_statues_part(vfile *file)
{
    int count = track_state.statues.count;
    if (count == 0)
        return;
    for (int i = 0; i < count; i++) {
        const statue *s = track_statue(i);
        if (!model_name(s) || model_declared_before(i))
            continue;
        vfile_printf(file, "#declare ");
        pov_write_identifier(file, model_name(s));
        vfile_printf(file, " = ");
        pov_write_model(s->model, file);
    }
    vfile_printf(file, "#declare statues = union {\n");
    for (int i = 0; i < count; i++) {
        const statue *s = track_statue(i);
        if (model_name(s))
            write_statue(file, i, s);
    }
    vfile_printf(file, "}\n");
}

static void write_billboards_part(vfile *file)
{
    vfile_printf(file, "#declare billboards = union {\n");
    for (int i = 0; i < track_state.billboards.count; i++) {
        const billboard *b = track_billboard(i);
        const char *name = b->texture ? texture_name(b->texture) : NULL;
        if (!name)
            continue;
        vfile_printf(file, "object {\n\t");
        pov_write_identifier(file, name);
        vfile_printf(file, "()\n\ttranslate <%f,%f,%f>\n}\n", b->x, b->y, b->z);
    }
    vfile_printf(file, "}\n");
}

static void write_ground(vfile *file, const terrain_field *field)
{
    vfile_printf(file, "#declare ground = height_field {\n\tpng \"terrain.png\"\n");
    vfile_printf(file, "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n", field->field_size,
                 field->max_height - field->min_height, field->field_size);
    vfile_printf(file, "\ttranslate <0,%f,0>\n}\n", field->min_height);
}

int pov_export_track(void)
{
    const terrain_field *field = track_state.terrain;
    if (!track_state.track_folder || !field) {
        console_print("No track to export\n");
        return 0;
    }
    track_file_writer writer;
    if (!track_file_write_begin(&writer, "track.pov"))
        return 0;
    write_statues_part(writer.file);
    write_billboards_part(writer.file);
    write_ground(writer.file, field);
    return track_file_write_end(&writer);
}
