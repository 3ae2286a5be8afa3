// Track loading and unloading.
//
// A track is a folder of game data; every file of it is "@" + folder + "/" + file.
// load_track builds the track world in one fixed order, because later steps read what
// earlier ones made: the lighting before the terrain (its shading and rendering method
// depend on it), the timing gates before the flaggers (their checkpoint indices are
// clamped to the gates read), the objects before the statue grid, the grid before the
// editor starts. While it works the loading screen's status line keeps moving.
//
// The identity digest is RIPEMD-160 over the decoded contents of the files that decide
// how a track rides, in this order and only as far as each exists: terrain.hf,
// terrain.png, texturelist, tilemap, tileinfo, timing_gates, statues, then every
// distinct statue shape file (exact name) in the order the statues first use it.
// Compressed and scrambled files count by their content, so two stored forms of one
// track have one identity.
//
// Everything made before the first editable object indices (start-gate statues, the
// 2000 roost-particle sprites, which are billboards 0..1999, and the flaggers'
// billboards) is never written back by the object writers.
//
// The statue grid is 8 x 8 cells over the central three quarters of the field; a
// statue enters every cell its collision shape's bounding circle overlaps, and cells
// list their statues in ascending index order without repeats, which the collision
// lookup relies on when it merges cells.
//
// The folder name may come from a demo or the command line; a name that could leave the
// data folders is refused before any file name is made from it.
#include "world/track_loader.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "core/rmd160.h"
#include "core/vfile.h"
#include "platform/tova_log.h"
#include "world/lighting.h"
#include "world/loading_status.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/text_scan.h"
#include "world/timing_gates.h"
#include "world/track.h"
#include "world/track_cameras.h"
#include "world/track_objects.h"
#include "world/world_hooks.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

track_front_end_record track_front_end;

int track_folder_name_is_safe(const char *folder)
{
    if (!folder || !folder[0] || strlen(folder) >= 256)
        return 0;
    if (folder[0] == '/' || folder[0] == '\\')
        return 0;
    for (const char *c = folder; *c; c++)
        if ((unsigned char)*c < 32 || *c == 127 || *c == ':' || *c == '\\')
            return 0;
    // A ".." part anywhere: between separators or at either end.
    for (const char *part = folder; *part;) {
        size_t length = strcspn(part, "/");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        part += length;
        if (*part == '/')
            part++;
    }
    return 1;
}

int terrain_method_from_choice(const char *choice)
{
    static const struct {
        const char *name;
        int method;
    } methods[] = {
        {"Software", 1}, {"Hardware/Copy", 2}, {"Hardware/Direct", 3}, {"Shaders/Copy", 2}, {"Shaders/Direct", 3},
    };
    for (const auto &m : methods)
        if (choice && strcmp(choice, m.name) == 0)
            return m.method;
    return 3;
}

static growable_array statue_grid[statue_grid_side * statue_grid_side];

void track_set_folder(const char *folder)
{
    if (track_state.track_folder)
        tracked_free(track_state.track_folder);
    track_state.track_folder = folder ? xstrdup(folder) : NULL;
}

static void clear_names(void)
{
    track_set_folder(NULL);
    if (track_state.long_name)
        tracked_free(track_state.long_name);
    track_state.long_name = NULL;
}

// "@" + folder + "/" + file, in a new block.
static char *track_file_name(const char *file)
{
    size_t size = strlen(track_state.track_folder) + strlen(file) + 3;
    char *name = (char *)xmalloc(size);
    snprintf(name, size, "@%s/%s", track_state.track_folder, file);
    return name;
}

static void digest_track_file(rmd160_context *digest, const char *file)
{
    char *name = track_file_name(file);
    rmd160_update_file(digest, name);
    tracked_free(name);
}

int statue_grid_cell_number(float u, float field_size)
{
    if (!(field_size > 0))
        return 0;
    float v = floorf((u / field_size - 0.125f) * 4.0f / 3.0f * 8.0f);
    if (!(v > 0))  // also NaN
        return 0;
    return v > 7 ? 7 : (int)v;
}

const growable_array *statue_grid_cell(int column, int row)
{
    if (column < 0 || column >= statue_grid_side || row < 0 || row >= statue_grid_side)
        return NULL;
    return &statue_grid[row * statue_grid_side + column];
}

void statue_grid_add(int statue_index)
{
    const statue *s = track_statue(statue_index);
    if (!s || !s->shape || !statue_grid[0].data)
        return;
    float r = shape_bounding_radius(s->shape);
    float size = track_state.terrain ? track_state.terrain->field_size : 0.0f;
    int c0 = statue_grid_cell_number(s->x - r, size), c1 = statue_grid_cell_number(s->x + r, size);
    int r0 = statue_grid_cell_number(s->z - r, size), r1 = statue_grid_cell_number(s->z + r, size);
    for (int row = r0; row <= r1; row++)
        for (int column = c0; column <= c1; column++)
            if (!growable_array_append(&statue_grid[row * statue_grid_side + column], &statue_index))
                fatal_out_of_memory();
}

void statue_grid_rebuild(void)
{
    for (auto &cell : statue_grid) {
        if (!cell.data && !growable_array_init(&cell, (int)sizeof(int)))
            fatal_out_of_memory();
        cell.count = 0;
    }
    for (int i = 0; i < track_state.statues.count; i++)
        statue_grid_add(i);
}

static void statue_grid_free(void)
{
    for (auto &cell : statue_grid) {
        growable_array_free(&cell);
        cell = growable_array{NULL, 0, 0, (int)sizeof(int)};
    }
}

static void statue_grid_create(void)
{
    statue_grid_free();
    for (auto &cell : statue_grid)
        if (!growable_array_init(&cell, (int)sizeof(int)))
            fatal_out_of_memory();
}

// Reads the rows of an object file through the status line; 0 when it does not open.
static int read_object_rows(const char *file, const char *status, int (*read_row)(vfile *))
{
    char *name = track_file_name(file);
    vfile *handle = vfile_open(name, "rb");
    tracked_free(name);
    if (!handle)
        return 0;
    show_status_log(status);
    do
        show_status_progress(status);
    while (read_row(handle));
    show_status_done(status);
    // The rows read are kept, as after a bad row; the damage is said.
    if (vfile_error(handle))
        tova_log("Error reading %s: the file is damaged\n", file);
    vfile_close(handle);
    return 1;
}

void track_identity_hex(char out[41])
{
    rmd160_to_hex(track_state.identity_digest, out);
}

// A statue shape for the digest: each distinct name once, in the order of first use.
static void digest_shape_once(rmd160_context *digest, growable_array *seen, const char *shape)
{
    if (!shape || shape[0] != '@')
        return;
    for (int k = 0; k < seen->count; k++)
        if (strcmp(*(char **)growable_array_at(seen, k), shape) == 0)
            return;
    char *copy = xstrdup(shape);
    if (!growable_array_append(seen, &copy))
        fatal_out_of_memory();
    rmd160_update_file(digest, shape);
}

int track_identity_digest(const char *folder, unsigned char out[20])
{
    if (!track_folder_name_is_safe(folder))
        return 0;
    static const char *const files[] = {"terrain.hf", "terrain.png", "texturelist", "tilemap",
                                        "tileinfo",   "timing_gates", "statues"};
    rmd160_context digest;
    rmd160_init(&digest);
    char name[1100];
    for (const char *file : files) {
        snprintf(name, sizeof name, "@%s/%s", folder, file);
        rmd160_update_file(&digest, name);
    }
    growable_array seen;
    if (!growable_array_init(&seen, (int)sizeof(char *)))
        fatal_out_of_memory();
    char line[1024], model[1024], texture[1024], shape[1024];
    float x, height, z, angle;
    // The start gates' statues come first, as read_start_gates makes them.
    snprintf(name, sizeof name, "@%s/timing_gates", folder);
    vfile *rows = vfile_open(name, "rb");
    char first_word[81];
    int gates = rows && vfile_scanf(rows, " %80s ", first_word) == 1 && strcmp(first_word, "startinggate:") == 0;
    for (int gate = 0; gates && vfile_gets(rows, line, sizeof line);) {
        const char *word = line;
        while (*word == ' ' || *word == '\t')
            word++;
        if (strncmp(word, "checkpoints:", 12) == 0 && (word[12] == 0 || isspace((unsigned char)word[12])))
            break;
        int fields = text_scan(line, " [ %f %f %f ] %f %1023s %1023s %1023s", &x, &height, &z, &angle, model,
                               texture, shape);
        if (fields <= 3)
            break;
        if (gate++ < track_max_start_gates)
            digest_shape_once(&digest, &seen, fields >= 7 ? shape : "@startgate.shp");
    }
    if (rows)
        vfile_close(rows);
    // Then the statue rows as read_statue_row reads them.
    snprintf(name, sizeof name, "@%s/statues", folder);
    rows = vfile_open(name, "rb");
    while (rows && vfile_scanf(rows, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &height, &z, &angle, model,
                               texture, shape) == 7)
        digest_shape_once(&digest, &seen, shape);
    if (rows)
        vfile_close(rows);
    for (int k = 0; k < seen.count; k++)
        tracked_free(*(char **)growable_array_at(&seen, k));
    growable_array_free(&seen);
    rmd160_final(&digest);
    memcpy(out, digest.digest, 20);
    return 1;
}

int load_track(void)
{
    const char *folder = track_state.track_folder;
    if (!track_folder_name_is_safe(folder)) {
        tova_log("Refused track folder name '%.200s'\n", folder ? folder : "");
        clear_names();
        return 0;
    }
    const char *display = track_front_end.display_name ? track_front_end.display_name(folder) : NULL;
    if (track_state.long_name)
        tracked_free(track_state.long_name);
    track_state.long_name = xstrdup(display ? display : folder);

    rmd160_context digest;
    rmd160_init(&digest);
    track_objects_create_tables();
    statue_grid_create();

    show_status_log("Scanning");
    static const char *const ground_files[] = {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo"};
    for (const char *file : ground_files) {
        show_status_progress("Scanning");
        digest_track_file(&digest, file);
    }
    show_status_done("Scanning");

    char *base = (char *)xmalloc(strlen(folder) + 2);
    snprintf(base, strlen(folder) + 2, "@%s", folder);
    if (debug_level >= 1)
        tova_log("Loading '%s'\n", base);

    char *name = track_file_name("lighting");
    read_lighting(name);
    tracked_free(name);

    if (!track_state.terrain)
        track_state.terrain = terrain_field_create();
    if (!terrain_load(track_state.terrain, base, terrain_method_from_choice(track_front_end.terrain_method ? track_front_end.terrain_method() : NULL))) {
        tracked_free(base);
        // Nothing later runs; the tables made so far go with the failed load.
        track_objects_free_tables();
        statue_grid_free();
        growable_array_free(&track_state.flares);
        terrain_field_destroy(track_state.terrain);
        track_state.terrain = NULL;
        clear_names();
        return 0;
    }
    tracked_free(base);
    if (debug_level >= 1)
        tova_log("%lu bytes texture memory used after hf creation\n", (unsigned long)texture_memory_bytes);

    name = track_file_name("timing_gates");
    rmd160_update_file(&digest, name);
    read_timing_gates(name);
    tracked_free(name);

    for (int i = 0; i < track_particle_sprites; i++)
        create_billboard(0, 0, 0, 1, 1, NULL);

    show_status_log("Loading flaggers");
    name = track_file_name("flaggers");
    read_flaggers(name);
    tracked_free(name);
    show_status_done("Loading flaggers");
    if (debug_level >= 1)
        tova_log("%lu bytes texture memory used after flagger creation\n", (unsigned long)texture_memory_bytes);

    track_state.first_editable_statue = track_state.statues.count;
    track_state.first_editable_billboard = track_state.billboards.count;

    read_object_rows("billboards", "Loading billboards", read_billboard_row);
    if (debug_level >= 1)
        tova_log("%lu bytes texture memory used after billboard creation\n", (unsigned long)texture_memory_bytes);

    digest_track_file(&digest, "statues");
    read_object_rows("statues", "Loading statues", read_statue_row);

    show_status_log("Loading map");
    if (debug_level >= 1)
        tova_log("%lu bytes texture memory used after statue creation\n", (unsigned long)texture_memory_bytes);
    name = track_file_name("map.png");
    track_state.map_texture = load_texture(name);
    tracked_free(name);
    show_status_done("Loading map");

    statue_grid_rebuild();
    world_up->track_loaded(track_front_end.window, track_state.terrain);

    // Each distinct shape file once, in the order of first use.
    growable_array seen;
    if (!growable_array_init(&seen, (int)sizeof(const char *)))
        fatal_out_of_memory();
    for (int i = 0; i < track_state.statues.count; i++) {
        const statue *s = track_statue(i);
        const char *shape = s->shape ? shape_name(s->shape) : NULL;
        if (!shape)
            continue;
        int known = 0;
        for (int k = 0; k < seen.count && !known; k++)
            known = strcmp(*(const char **)growable_array_at(&seen, k), shape) == 0;
        if (known)
            continue;
        if (!growable_array_append(&seen, &shape))
            fatal_out_of_memory();
        rmd160_update_file(&digest, shape);
    }
    growable_array_free(&seen);
    rmd160_final(&digest);

    name = track_file_name("cameras");
    read_track_cameras(name);
    tracked_free(name);

    memcpy(track_state.identity_digest, digest.digest, sizeof track_state.identity_digest);
    return 1;
}

void unload_track(void)
{
    tova_log("Deallocating track\n");
    world_up->track_unloading();
    timing_gates_free();
    statue_grid_free();
    growable_array_free(&track_state.flares);
    track_objects_free_tables();
    if (track_state.terrain) {
        terrain_unload(track_state.terrain);
        terrain_field_destroy(track_state.terrain);
        track_state.terrain = NULL;
    }
    track_cameras_free();
    track_state.map_texture = 0;
    if (track_state.long_name)
        tracked_free(track_state.long_name);
    track_state.long_name = NULL;
    tova_log("Finished deallocating track\n");
}
