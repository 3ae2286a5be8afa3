// Billboards, statues and flaggers.
//
// All three tables live in track_state and are filled while the track loads: first the
// start-gate statues (from "timing_gates") and the 2000 roost-particle sprites, then the
// flaggers with the starter and the lap board, then the rows of "billboards" and
// "statues". Whatever was made before the first editable index is never written back,
// so the object writers save exactly the rows the track files gave, plus the editor's
// changes.
//
// An object stands on the ground: its y is the ground height under (x, z) plus its
// height offset. A statue's orientation follows its heading and the slope under it;
// an angle of 3.25 or more is a code for "no rotation, face the camera beyond 2^angle
// feet", and an angle at or below -2pi stands the statue upright with heading angle.
//
// Track files are data from anywhere (downloaded tracks): every file name in them must
// be a game-data name ("@..."), which the file layer resolves inside the search roots.
// "null" stands for no file. A billboard's texture name may carry a tint, "#rrggbb#"
// before the name. A row with a number that is not finite (inf, or too large for a
// float) is passed over with a message: such an object has no place on the ground.
#include "world/track_objects.h"
#include "assets/model_cache.h"
#include "assets/shaders.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/search_roots.h"
#include "core/vfile.h"
#include "world/terrain_field.h"
#include "world/text_scan.h"
#include "world/track.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

starter_record starter = {-1, {0, 0, 0}, {0, 0, 0}, 1.0f, {0, 0, 0, 0, 0}};
lap_board_record lap_board = {-1, {0, 0, 0, 0}};

static void append_or_die(growable_array *array, const void *element)
{
    if (!growable_array_append(array, element))
        fatal_out_of_memory();
}

static void init_or_die(growable_array *array, int element_size)
{
    if (!growable_array_init(array, element_size))
        fatal_out_of_memory();
}

void track_objects_create_tables(void)
{
    init_or_die(&track_state.billboard_sort_list, (int)sizeof(int));
    init_or_die(&track_state.billboards, (int)sizeof(billboard));
    init_or_die(&track_state.statues, (int)sizeof(statue));
    init_or_die(&track_state.flaggers, (int)sizeof(flagger));
    track_state.first_editable_statue = 0;
    track_state.first_editable_billboard = 0;
}

void track_objects_free_tables(void)
{
    for (int i = 0; i < track_state.statues.count; i++) {
        statue *s = track_statue(i);
        if (s->shape)
            tracked_free(s->shape);
        s->shape = NULL;
    }
    growable_array_free(&track_state.statues);
    growable_array_free(&track_state.billboards);
    growable_array_free(&track_state.billboard_sort_list);
    growable_array_free(&track_state.flaggers);
    track_state.first_editable_statue = 0;
    track_state.first_editable_billboard = 0;
    starter = starter_record{-1, {0, 0, 0}, {0, 0, 0}, 1.0f, {0, 0, 0, 0, 0}};
    lap_board = lap_board_record{-1, {0, 0, 0, 0}};
}

billboard *track_billboard(int index) { return (billboard *)growable_array_at(&track_state.billboards, index); }
statue *track_statue(int index) { return (statue *)growable_array_at(&track_state.statues, index); }
flagger *track_flagger(int index) { return (flagger *)growable_array_at(&track_state.flaggers, index); }

static float ground_height(float x, float z)
{
    return track_state.terrain ? (float)terrain_height_at(track_state.terrain, x, z) : 0.0f;
}

// "#rrggbb#name": 1 with the colour and *rest pointing at the name.
static int parse_tint(const char *name, unsigned char rgb[3], const char **rest)
{
    if (strlen(name) < 8 || name[0] != '#' || name[7] != '#')
        return 0;
    unsigned value = 0;
    for (int i = 1; i < 7; i++) {
        if (!isxdigit((unsigned char)name[i]))
            return 0;
        value = value * 16 + (unsigned)(isdigit((unsigned char)name[i]) ? name[i] - '0'
                                                                          : tolower((unsigned char)name[i]) - 'a' + 10);
    }
    rgb[0] = (unsigned char)(value >> 16);
    rgb[1] = (unsigned char)(value >> 8);
    rgb[2] = (unsigned char)value;
    *rest = name + 8;
    return 1;
}

static int make_billboard(float x, float height_above_ground, float z, float size, float aspect,
                          const unsigned char rgb[3], const char *texture)
{
    billboard b;
    memset(&b, 0, sizeof b);
    b.colour[0] = rgb[0];
    b.colour[1] = rgb[1];
    b.colour[2] = rgb[2];
    b.colour[3] = 255;
    b.texture = texture && texture[0] ? load_texture(texture) : 0;
    b.x = x;
    b.z = z;
    b.y = ground_height(x, z) + height_above_ground;
    b.size = size;
    b.height_above_ground = height_above_ground;
    b.aspect = aspect;
    int zero = 0;
    append_or_die(&track_state.billboard_sort_list, &zero);
    append_or_die(&track_state.billboard_sort_list, &zero);
    append_or_die(&track_state.billboards, &b);
    return track_state.billboards.count - 1;
}

int create_billboard(float x, float height_above_ground, float z, float size, float aspect, const char *texture_name)
{
    unsigned char rgb[3] = {255, 255, 255};
    const char *texture = texture_name;
    if (texture_name)
        parse_tint(texture_name, rgb, &texture);
    return make_billboard(x, height_above_ground, z, size, aspect, rgb, texture);
}

static int ends_with(const char *text, const char *tail)
{
    size_t a = strlen(text), b = strlen(tail);
    return a >= b && strcmp(text + a - b, tail) == 0;
}

// Loads name with everything from cut on replaced by replacement: the id, or 0.
static uint32_t load_cut_variant(const char *name, const char *cut, const char *replacement)
{
    size_t keep = (size_t)(cut - name);
    size_t size = keep + strlen(replacement) + 1;
    char *variant = (char *)xmalloc(size);
    memcpy(variant, name, keep);
    strcpy(variant + keep, replacement);
    uint32_t id = load_texture(variant);
    tracked_free(variant);
    return id;
}

uint32_t load_texture_variant(const char *name, const char *tail, const char *replacement)
{
    if (!name || !ends_with(name, tail))
        return 0;
    return load_cut_variant(name, name + strlen(name) - strlen(tail), replacement);
}

// The normal map (tag "_norm") or specular map ("_spec") of a statue: beside its
// texture, else beside its model.
static uint32_t statue_map_texture(const char *texture, const char *model, const char *tag)
{
    int repeat = ends_with(texture, "-repeat.png") || ends_with(texture, "-repeat.ppm") ||
                 ends_with(texture, "-repeat.seq");
    const char *cut = strrchr(texture, repeat ? '-' : '.');
    if (!cut)
        return 0;
    static const char *const repeat_tails[] = {"-repeat.seq", "-repeat.png", "-repeat.ppm"};
    static const char *const plain_tails[] = {".seq", ".png", ".ppm"};
    char replacement[64];
    for (int i = 0; i < 3; i++) {
        snprintf(replacement, sizeof replacement, "%s%s", tag, repeat ? repeat_tails[i] : plain_tails[i]);
        uint32_t id = load_cut_variant(texture, cut, replacement);
        if (id)
            return id;
    }
    const char *model_cut = model ? strrchr(model, '.') : NULL;
    if (!model_cut)
        return 0;
    for (int i = 0; i < 3; i++) {
        snprintf(replacement, sizeof replacement, "%s%s", tag, plain_tails[i]);
        uint32_t id = load_cut_variant(model, model_cut, replacement);
        if (id)
            return id;
    }
    return 0;
}

static void normalise(float v[3])
{
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

static void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void object_orientation(float out[9], float x, float z, float angle)
{
    if (angle >= 3.25f) {
        static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        memcpy(out, identity, sizeof identity);
        return;
    }
    float x_axis0[3] = {cosf(angle), 0.0f, -sinf(angle)};
    float up[3] = {0.0f, 1.0f, 0.0f};
    if (!(angle <= -2.0 * M_PI)) {
        float h0 = ground_height(x, z);
        float h1 = ground_height(x + 1.0f, z);
        float h2 = ground_height(x, z + 1.0f);
        float dx = (x + 1.0f) - x;
        float dz = (z + 1.0f) - z;
        up[0] = -(h1 - h0) * dz;
        up[1] = dx * dz;
        up[2] = -(h2 - h0) * dx;
        normalise(up);
    }
    float z_axis[3], x_axis[3];
    cross(x_axis0, up, z_axis);
    normalise(z_axis);
    cross(up, z_axis, x_axis);
    normalise(up);
    float result[9] = {x_axis[0], up[0], z_axis[0], x_axis[1], up[1], z_axis[1], x_axis[2], up[2], z_axis[2]};
    memcpy(out, result, sizeof result);
}

void place_object_on_ground(statue *s)
{
    s->y = ground_height(s->x, s->z) + s->height_offset;
    object_orientation(s->orientation, s->x, s->z, s->angle);
}

int add_statue(float x, float height_offset, float z, float angle, const char *model_name, const char *texture_name,
               const char *shape_name)
{
    statue s;
    memset(&s, 0, sizeof s);
    s.facing_distance = angle >= 3.25f ? (float)pow(2.0, (double)angle) : 0.0f;
    s.model = model_name ? load_model(model_name) : NULL;
    if (s.model && texture_name) {
        s.texture = load_texture(texture_name);
        if (use_shaders) {
            s.normal_texture = statue_map_texture(texture_name, model_name, "_norm");
            s.specular_texture = statue_map_texture(texture_name, model_name, "_spec");
        }
    }
    if (shape_name) {
        s.shape = instance_shape(shape_name);
        if (!s.shape) {
            char message[1000];
            snprintf(message, sizeof message, "Warning: missing shape file %.900s", shape_name);
            console_print(message);
        }
    }
    s.x = x;
    s.z = z;
    s.height_offset = height_offset;
    s.angle = angle;
    place_object_on_ground(&s);
    append_or_die(&track_state.statues, &s);
    return track_state.statues.count - 1;
}

// 1 when every number of a row is finite; else 0 with a message naming the file.
static int row_is_finite(const char *track_file, const float *values, int count)
{
    if (text_values_finite(values, count))
        return 1;
    console_printf("Error reading %s: a row has a number that is not finite", track_file);
    return 0;
}

int read_billboard_row(vfile *file)
{
    float x, height, z, size, aspect;
    char name[1024];
    if (vfile_scanf(file, "[ %f %f %f ] %f %f %1023s ", &x, &height, &z, &size, &aspect, name) != 6)
        return 0;
    const float numbers[] = {x, height, z, size, aspect};
    if (!row_is_finite("billboards", numbers, 5))
        return 1;
    unsigned char rgb[3] = {255, 255, 255};
    const char *texture = name;
    parse_tint(name, rgb, &texture);
    make_billboard(x, height, z, size, aspect, rgb, track_data_name(texture, "billboards"));
    return 1;
}

int read_statue_row(vfile *file)
{
    float x, height, z, angle;
    char model[1024], texture[1024], shape[1024];
    if (vfile_scanf(file, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &height, &z, &angle, model, texture, shape) != 7)
        return 0;
    const float numbers[] = {x, height, z, angle};
    if (!row_is_finite("statues", numbers, 4))
        return 1;
    add_statue(x, height, z, angle, track_data_name(model, "statues"), track_data_name(texture, "statues"),
               track_data_name(shape, "statues"));
    return 1;
}

// A flaggers billboard's position, size and aspect (the starter's end point with its
// duration), with the row message when one is not finite.
static int billboard_place_is_finite(const float position[3], float size, float aspect)
{
    const float numbers[] = {position[0], position[1], position[2], size, aspect};
    return row_is_finite("flaggers", numbers, 5);
}

// One " %1023s " name of "flaggers": its texture id through *id; 0 when no name was read.
static int read_flagger_texture(vfile *file, uint32_t *id, const char **accepted, char *name)
{
    if (vfile_scanf(file, " %1023s ", name) != 1)
        return 0;
    *accepted = track_data_name(name, "flaggers");
    *id = *accepted ? load_texture(*accepted) : 0;
    return 1;
}

void read_flaggers(const char *file_name)
{
    starter = starter_record{-1, {0, 0, 0}, {0, 0, 0}, 1.0f, {0, 0, 0, 0, 0}};
    lap_board = lap_board_record{-1, {0, 0, 0, 0}};
    vfile *file = vfile_open(file_name, "rb");
    if (!file)
        return;
    char name[1024];
    const char *accepted;
    float size, aspect, duration;
    starter_record s = starter;
    if (vfile_scanf(file, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &s.start_point[0], &s.start_point[1],
                    &s.start_point[2], &s.end_point[0], &s.end_point[1], &s.end_point[2], &size, &aspect,
                    &duration) != 9 ||
        !billboard_place_is_finite(s.start_point, size, aspect) ||
        !billboard_place_is_finite(s.end_point, duration, 1.0f)) {
        vfile_close(file);
        return;
    }
    s.duration = duration;
    s.billboard_index = create_billboard(s.start_point[0], s.start_point[1], s.start_point[2], size, aspect, NULL);
    starter = s;
    int ok = 1;
    for (int phase = 0; phase < 5 && ok; phase++) {
        ok = read_flagger_texture(file, &starter.textures[phase], &accepted, name);
        if (ok && phase == 0)
            track_billboard(starter.billboard_index)->texture = starter.textures[0];
    }
    float position[3];
    if (ok && vfile_scanf(file, " [ %f %f %f ] %f %f ", &position[0], &position[1], &position[2], &size, &aspect) == 5 &&
        billboard_place_is_finite(position, size, aspect)) {
        lap_board.billboard_index = create_billboard(position[0], position[1], position[2], size, aspect, NULL);
        for (int i = 0; i < 4 && ok; i++) {
            ok = read_flagger_texture(file, &lap_board.textures[i], &accepted, name);
            if (ok && i == 0)
                track_billboard(lap_board.billboard_index)->texture = lap_board.textures[0];
        }
        while (ok) {
            int cps[4];
            if (vfile_scanf(file, " [ %f %f %f ] %f %f %d %d %d %d", &position[0], &position[1], &position[2], &size,
                            &aspect, &cps[0], &cps[1], &cps[2], &cps[3]) != 9 ||
                !billboard_place_is_finite(position, size, aspect))
                break;
            flagger f;
            memset(&f, 0, sizeof f);
            for (int i = 0; i < 4; i++) {
                int last = track_state.checkpoint_count - 1;
                f.checkpoints[i] = cps[i] < -1 ? -1 : cps[i] > last ? last : cps[i];
            }
            if (vfile_scanf(file, " %1023s ", name) != 1)
                break;
            // The idle name may carry a tint, like any billboard's: the name behind it is checked.
            unsigned char rgb[3];
            const char *texture = name;
            int tinted = parse_tint(name, rgb, &texture);
            accepted = track_data_name(texture, "flaggers");
            f.billboard_index = create_billboard(position[0], position[1], position[2], size, aspect,
                                                 accepted ? (tinted ? name : accepted) : NULL);
            f.idle_texture = track_billboard(f.billboard_index)->texture;
            if (!read_flagger_texture(file, &f.waving_texture, &accepted, name)) {
                append_or_die(&track_state.flaggers, &f);
                break;
            }
            append_or_die(&track_state.flaggers, &f);
        }
    }
    if (vfile_error(file))
        console_printf("Error reading %.900s: the file is damaged", file_name);
    vfile_close(file);
}

int track_file_write_begin(track_file_writer *writer, const char *file)
{
    const char *root = get_search_root(0);
    const char *folder = track_state.track_folder ? track_state.track_folder : "";
    writer->file = NULL;
    writer->file_name = file;
    // A path too long to hold whole is refused rather than cut to another name.
    if (root && (size_t)snprintf(writer->final_path, sizeof writer->final_path, "%s%s/%s", root, folder, file) <
                    sizeof writer->final_path - 4) {
        snprintf(writer->temporary_path, sizeof writer->temporary_path, "%.1195s.new", writer->final_path);
        writer->file = vfile_open(writer->temporary_path, "wb");
    }
    if (!writer->file) {
        char message[200];
        snprintf(message, sizeof message, "Can't open '%s'\n", file);
        console_print(message);
        return 0;
    }
    return 1;
}

int track_file_write_end(track_file_writer *writer)
{
    int written = vfile_flush(writer->file) == 0 && !ferror(vfile_stdio(writer->file));
    written = vfile_end(writer->file) == 0 && written;
    tracked_free(writer->file);
    writer->file = NULL;
    if (!written || rename(writer->temporary_path, writer->final_path) != 0) {
        remove(writer->temporary_path);
        char message[200];
        snprintf(message, sizeof message, "Can't write '%s'\n", writer->file_name);
        console_print(message);
        return 0;
    }
    return 1;
}

int write_billboards(void)
{
    track_file_writer writer;
    if (!track_file_write_begin(&writer, "billboards"))
        return 0;
    vfile *file = writer.file;
    for (int i = track_state.first_editable_billboard; i < track_state.billboards.count; i++) {
        const billboard *b = track_billboard(i);
        const char *name = b->texture ? texture_name(b->texture) : NULL;
        if (!name)
            continue;
        vfile_printf(file, "[%f %f %f] %f %f ", b->x, b->height_above_ground, b->z, b->size, b->aspect);
        if (b->colour[0] == 255 && b->colour[1] == 255 && b->colour[2] == 255)
            vfile_printf(file, "%s\n", name);
        else
            vfile_printf(file, "#%02x%02x%02x#%s\n", b->colour[0], b->colour[1], b->colour[2], name);
    }
    return track_file_write_end(&writer);
}

int write_statues(void)
{
    track_file_writer writer;
    if (!track_file_write_begin(&writer, "statues"))
        return 0;
    vfile *file = writer.file;
    for (int i = track_state.first_editable_statue; i < track_state.statues.count; i++) {
        const statue *s = track_statue(i);
        const char *model = s->model && s->model->name ? s->model->name : "null";
        const char *texture = s->texture ? texture_name(s->texture) : NULL;
        const char *shape = s->shape ? shape_name(s->shape) : NULL;
        vfile_printf(file, "[%f %f %f] %f %s %s %s\n", s->x, s->height_offset, s->z, s->angle, model,
                     texture ? texture : "null", shape ? shape : "null");
    }
    return track_file_write_end(&writer);
}
