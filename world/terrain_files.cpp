// The ground files of a track folder and their reading into the terrain field.
//
// terrain.hf starts with the text header "L cell min max"; when a ':' follows, n x n
// little-endian 16-bit samples come next, else the samples are the 16-bit grey image
// terrain.png beside it (a smaller image repeats its last row and column). A sample v
// is the height min + v/65535 * (max - min). The level L must lie in 7..12 and the cell
// size be a positive finite number: anything else is refused before any allocation.
// The samples also feed a RIPEMD-160 digest, logged at debug level 2, so that two
// machines can compare their ground.
//
// The baked lighting is shadingx2.ppm (the shading buffer as it is, half intensity) or
// the older shading.ppm (doubled, halved again on reading); shadows.pgm holds the light
// fraction per vertex. The tile types come from tileinfo or, without it, from the older
// texturelist; the tile map holds m x m tile types (m = 2^L), clamped to the types that
// exist. decals lists the pictures painted onto the ground; a row with a number too
// large for a float is passed over.
//
// A failure after the header leaves the field empty. The save writes terrain.hf and
// terrain.png, both shadings, the tile map and the decals; every file goes to a
// temporary name first and is renamed into place only when it was written whole, and
// the two height files only when both were.
#include "world/terrain_files.h"
#include "assets/gl_caps.h"
#include "assets/image_formats.h"
#include "assets/png_io.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/rmd160.h"
#include "core/search_roots.h"
#include "core/vfile.h"
#include "platform/tova_log.h"
#include "world/decal_index.h"
#include "world/ground_materials.h"
#include "world/lighting.h"
#include "world/loading_status.h"
#include "world/terrain_field.h"
#include "world/terrain_textures.h"
#include "world/terrain_upkeep.h"
#include "world/text_scan.h"
#include "world/texture_ring.h"
#include "world/track.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

// The format must hold exactly one %s, which receives text. A message that would not fit in the
// 1100 bytes is cut short by snprintf.
static void say(const char *format, const char *text)
{
    char message[1100];
    snprintf(message, sizeof message, format, text);
    console_print(message);
}

// Returns an open file that the caller must close, or null. With required set, a failed open is
// also reported on the console. With it clear the failure is silent, which is how the loaders try
// optional files and the newer of two formats.
vfile *track_file_open(const char *base, const char *name, const char *mode, int required)
{
    char full[1024];
    snprintf(full, sizeof full, "%s/%s", base, name);
    vfile *file = vfile_open(full, mode);
    if (!file && required)
        say("Can't open '%.950s'", full);
    return file;
}

// Reads the samples into the heights (and the digest); 0 with a message when the raw
// section ends early.
static int read_heights(terrain_field *field, vfile *file, const char *base, float min, float max,
                        rmd160_context *digest)
{
    // n must not exceed 8193, because the raw section is read through a fixed row buffer of that
    // many samples. On failure the rows read so far stay in the field, and terrain_load throws
    // them away with the rest.
    int n = field->n;
    size_t count = (size_t)n * (size_t)n;
    double scale = (double)(max - min) * 1.5259021896696422e-5;
    // The ':' is only peeked at, so a file without one loses no character. The space that ends the
    // header's scan format has already skipped the newline after max, which is what lets the ':'
    // show up here.
    if (vfile_peekc(file) == ':') {
        vfile_getc(file);
        uint8_t row[2 * 8193];
        for (int z = 0; z < n; z++) {
            size_t got = vfile_read(file, row, 2 * (size_t)n);
            if (got != 2 * (size_t)n) {
                char message[160];
                snprintf(message, sizeof message, "Height data ends early (row %d of %d)", z, n);
                console_print(message);
                return 0;
            }
            rmd160_update(digest, row, got);
            for (int x = 0; x < n; x++) {
                // The low byte comes first whatever the machine's byte order: bytes 0x34 0x12 give
                // 0x1234, which is 4660. With min 0 and max 100 that sample becomes a height of
                // about 7.11.
                int v = row[2 * x] | (row[2 * x + 1] << 8);
                field->heights[(size_t)z * n + x] = (float)(min + v * scale);
            }
        }
        return 1;
    }
    char name[1024];
    snprintf(name, sizeof name, "%s/terrain.png", base);
    uint16_t *samples = NULL;
    int width = 0, height = 0;
    // A missing or unreadable picture is not an error. The ground becomes flat at min, nothing is
    // fed to the digest, and the load goes on.
    if (!png_read_grey16(name, &samples, &width, &height) || !samples || width < 1 || height < 1) {
        for (size_t k = 0; k < count; k++)
            field->heights[k] = min;
        tracked_free(samples);
        return 1;
    }
    for (int z = 0; z < n; z++) {
        // A 257 x 257 picture on a 513 grid has its row 256 used for rows 256 to 512, and likewise
        // for the columns. Samples beyond n in a larger picture are not used.
        const uint16_t *row = samples + (size_t)(z < height ? z : height - 1) * width;
        for (int x = 0; x < n; x++) {
            uint16_t v = row[x < width ? x : width - 1];
            // The sample is fed to the digest low byte first, as it would lie in the raw section,
            // so that the same n x n samples give the same digest from either source.
            uint8_t bytes[2] = {(uint8_t)(v & 0xff), (uint8_t)(v >> 8)};
            rmd160_update(digest, bytes, 2);
            field->heights[(size_t)z * n + x] = (float)(min + v * scale);
        }
    }
    tracked_free(samples);
    return 1;
}

// Returns 0 with messages on failure. After terrain_allocate has succeeded, a failure leaves the
// buffers in the field, and the caller has to unload it.
static int read_header_and_heights(terrain_field *field, const char *base)
{
    vfile *file = track_file_open(base, "terrain.hf", "rb", 1);
    if (!file)
        return 0;
    int level = 0;
    float cell = 0, min = 0, max = 0;
    // The range must be finite too: a span that overflows a float would turn every
    // sample into infinity or NaN.
    if (vfile_scanf(file, "%d %f %f %f ", &level, &cell, &min, &max) < 4 || !isfinite(min) || !isfinite(max) ||
        !isfinite(max - min)) {
        console_print("Bad height field parameters");
        console_print("Error reading heights");
        vfile_close(file);
        return 0;
    }
    // This checks level and cell and sets up n and the buffers, so nothing that touches the
    // heights may come before it.
    if (!terrain_allocate(field, level, cell)) {
        console_print("Error reading heights");
        vfile_close(file);
        return 0;
    }
    // The comparison also fails for NaN, so detail ends up at 0.001 or more whatever the setting
    // holds.
    field->detail = terrain_front_end.ground_detail > 0.001f ? terrain_front_end.ground_detail : 0.001f;
    // These bounds are the header's range, not the extremes of the samples, which may use only
    // part of it. write_heights narrows them to the real extremes on a save.
    field->max_height = max;
    field->min_height = min;
    show_status_progress("Loading heights");
    rmd160_context digest;
    rmd160_init(&digest);
    // The stream's error flag is tested as well, since the picture and flat-ground paths return 1
    // without looking at the file.
    if (!read_heights(field, file, base, min, max, &digest) || vfile_error(file)) {
        console_print("Error reading heights");
        vfile_close(file);
        return 0;
    }
    rmd160_final(&digest);
    if (debug_level >= 2) {
        // A RIPEMD-160 digest has 20 bytes, so its text takes 40 hex digits and the terminator.
        char hex[41];
        rmd160_to_hex(digest.digest, hex);
        tova_log("%s\n", hex);
    }
    size_t count = (size_t)field->n * (size_t)field->n;
    memcpy(field->base_heights, field->heights, count * sizeof(float));
    show_status_progress("Loading heights");
    terrain_update_errors(field, INT_MAX);
    show_status_done("Loading heights");
    vfile_close(file);
    show_status_done("Loading terrain");
    return 1;
}

// Settles texture_method, tile_size and shader_layers, which later steps of the load read. Method
// 3 without framebuffer support falls back to 1, not to 2, and any request other than 2 or 3 also
// gives 1. A size setting of zero or less counts as 128.
static void choose_texture_method(terrain_field *field, int method)
{
    int setting = terrain_front_end.ground_texture_size > 0 ? terrain_front_end.ground_texture_size : 128;
    int capped = setting < 256 ? setting : 256;
    // The software values go in first and stand unless a branch below replaces them. A setting of
    // 512 gives tiles of 256 for methods 1 and 2, and only a framebuffer that was really created
    // lifts the cap to 512.
    field->texture_method = 1;
    field->tile_size = capped;
    if (method == 3 && gl_caps.has_framebuffer_object && glGenFramebuffersEXT) {
        GLuint framebuffer = 0;
        glGenFramebuffersEXT(1, &framebuffer);
        if (framebuffer) {
            field->framebuffer = framebuffer;
            field->tile_size = setting;
            field->texture_method = 3;
        }
    } else if (method == 2) {
        field->texture_method = 2;
    }
    static const char *const messages[4] = {"", "Terrain texture rendering with TexSubImage",
                                            "Terrain texture rendering with CopyTexSubImage",
                                            "Terrain texture rendering with framebuffer objects"};
    console_print(messages[field->texture_method]);
    // This must follow the choice above, because it tests the method that was obtained, not the
    // one asked for. The software method therefore has no shader layers even when the front end
    // wants them.
    field->shader_layers = terrain_front_end.shader_layers && lighting_state.dynamic_lighting &&
                           (field->texture_method == 2 || field->texture_method == 3);
}

// Fills field->shading, which holds half intensities. One of the two pictures must exist and
// measure exactly n x n, and unlike the height picture it is not stretched to fit.
static int read_shading(terrain_field *field, const char *base)
{
    show_status_log("Loading shading");
    int halve = 0;
    vfile *file = track_file_open(base, "shadingx2.ppm", "rb", 0);
    if (!file) {
        file = track_file_open(base, "shading.ppm", "rb", 1);
        if (!file)
            return 0;
        halve = 1;
    }
    uint8_t *pixels = NULL;
    int width = 0, height = 0;
    int ok = image_read_rgb(file, &pixels, &width, &height);
    vfile_close(file);
    if (!ok) {
        console_print("Error reading shading");
        return 0;
    }
    if (width != field->n || height != field->n) {
        char message[80];
        snprintf(message, sizeof message, "Bad shading dimensions (%dx%d)", width, height);
        console_print(message);
        tracked_free(pixels);
        return 0;
    }
    size_t bytes = 3 * (size_t)field->n * (size_t)field->n;
    // Halving undoes the doubling done by write_ppm: a stored 100 is saved as 200 and comes back
    // as 100. Full white, 255, becomes 127.
    for (size_t k = 0; k < bytes; k++)
        field->shading[k] = halve ? (uint8_t)(pixels[k] >> 1) : pixels[k];
    tracked_free(pixels);
    show_status_done("Loading shading");
    return 1;
}

// The file is optional. Without it the result is still 1, and the shadows stay fully lit as
// terrain_allocate made them. A file that is present but unreadable or of the wrong size fails the
// load.
static int read_shadows(terrain_field *field, const char *base)
{
    show_status_log("Loading shadows");
    vfile *file = track_file_open(base, "shadows.pgm", "rb", 0);
    if (file) {
        uint8_t *grey = NULL;
        int width = 0, height = 0;
        int ok = pgm_read(file, &grey, &width, &height);
        vfile_close(file);
        if (!ok) {
            console_print("Error reading shadows");
            return 0;
        }
        if (width != field->n || height != field->n) {
            tova_log("Bad shadow dimensions (%dx%d)\n", width, height);
            tracked_free(grey);
            return 0;
        }
        size_t count = (size_t)field->n * (size_t)field->n;
        // The file holds light and the field holds shadow, so the value is turned over: 255 in the
        // file is 0 here, fully lit, and 55 becomes 200.
        for (size_t k = 0; k < count; k++)
            field->shadows[k] = (uint8_t)(255 - grey[k]);
        tracked_free(grey);
    }
    show_status_done("Loading shadows");
    return 1;
}

// texturelist: one tile type a line, optionally "friction a b" before the name.
static int read_texturelist(terrain_field *field, const char *base)
{
    vfile *file = track_file_open(base, "texturelist", "rb", 1);
    if (!file)
        return 0;
    // The descriptors need the names of all types at once, after line has been overwritten, so
    // each name is kept here. Being static, the table is shared between calls, so two loads must
    // not run at the same time.
    static char base_names[tile_type_max][1024];
    char line[1024];
    field->tile_count = 0;
    // Lines after the first tile_type_max types are not read, which keeps t within the per-type
    // arrays. Blank lines take up no type number, so they do not shift the numbers used in the
    // tile map.
    while (field->tile_count < tile_type_max && vfile_gets(file, line, sizeof line)) {
        char *p = line;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v')
            p++;
        if (!*p)
            continue;
        float friction = 1, a = 5, b = 15;
        int used = 0;
        float f0, f1, f2;
        // All three numbers must be there, or the whole text is taken as the name. In "0.9 4 12
        // dirt.png" the friction is 0.9 and the resistance pair 4 and 12. Numbers that are present
        // but unusable are still skipped, so the name is found and the defaults 1, 5 and 15 apply.
        if (text_scan(p, "%f %f %f %n", &f0, &f1, &f2, &used) == 3) {
            if (text_value_usable(f0) && text_value_usable(f1) && text_value_usable(f2))
                friction = f0, a = f1, b = f2;
            else
                console_print("texturelist warning: bad friction or rolling resistance, defaults kept\n");
            p += used;
        }
        size_t length = strlen(p);
        if (length > 0 && p[length - 1] == '\n')
            p[--length] = 0;
        int t = field->tile_count++;
        // This older format has one friction and one resistance pair per type, so each point gets
        // the same values. Only the key of point 0 is set to 1 afterwards.
        for (int i = 0; i < tile_points_max; i++) {
            field->friction_value[t][i] = friction;
            field->friction_key[t][i] = 0;
            field->roll_resist[t][i][0] = a;
            field->roll_resist[t][i][1] = b;
            field->roll_key[t][i] = 0;
        }
        field->friction_key[t][0] = 1;
        field->roll_key[t][0] = 1;
        // The defaults are applied first because the kind is then overridden: 0 in all slots, then
        // 1 in the first.
        for (int k = 0; k < roost_types_per_tile; k++) {
            roost_type_defaults(&field->roost_types[t][k]);
            field->roost_types[t][k].kind = 0;
        }
        field->roost_types[t][0].kind = 1;
        ground_material_defaults(&field->materials[t]);
        field->materials[t].limit_count = 0;
        // The buffer is larger than line, so adding the '@' cannot cut the name.
        char name[1100];
        snprintf(name, sizeof name, "@%s", p);
        ground_tile_load(field, t, name);
        const char *slash = strrchr(p, '/');
        snprintf(base_names[t], sizeof base_names[t], "%s", slash ? slash + 1 : p);  // as tileinfo does
    }
    vfile_close(file);
    // Only the first tile_count pointers are set. The descriptors are computed after the loop
    // because they take the names of all types together.
    const char *names[tile_type_max];
    for (int t = 0; t < field->tile_count; t++)
        names[t] = base_names[t];
    tile_descriptors_compute(field, names);
    return 1;
}

// A damaged tileinfo is reported but does not stop the load, which goes on with the types the
// field then has. The load fails here only when tileinfo is absent and texturelist cannot be
// opened either.
static int read_tiles(terrain_field *field, const char *base)
{
    show_status_log("Loading tileinfo");
    vfile *file = track_file_open(base, "tileinfo", "rb", 0);
    if (file) {
        if (!tileinfo_read(field, file) || vfile_error(file))
            console_print("Error reading tileinfo");
        vfile_close(file);
    } else if (!read_texturelist(field, base)) {
        return 0;
    }
    show_status_done("Loading tileinfo");
    if (debug_level >= 1)
        tova_log("%lu bytes texture memory used after ground tiles loaded\n", (unsigned long)texture_memory_bytes);
    return 1;
}

// Must run after read_tiles, since entries are clamped against tile_count. A short file is filled
// up and accepted, while a read error fails the load.
static int read_tilemap(terrain_field *field, const char *base)
{
    show_status_log("Loading tilemap");
    vfile *file = track_file_open(base, "tilemap", "rb", 1);
    if (!file)
        return 0;
    size_t m = (size_t)1 << field->level, count = m * m;
    size_t got = vfile_read(file, field->tile_map, count);
    int damaged = vfile_error(file);
    vfile_close(file);
    if (damaged) {
        console_print("Error reading tilemap");
        return 0;
    }
    if (got < count) {
        // The rest would be whatever memory held: make it the first tile type.
        memset(field->tile_map + got, 0, count - got);
        tova_log("tilemap holds %lu of %lu entries; the rest are tile type 0\n", (unsigned long)got,
                 (unsigned long)count);
    }
    // With no types there is no last one to clamp to, and tile_count - 1 would be -1, so the whole
    // map is set to 255.
    if (field->tile_count == 0) {
        memset(field->tile_map, 255, count);
    } else {
        // With 5 types the last is 4, so an entry of 9 becomes 4 and later lookups by type stay
        // inside the loaded ones.
        uint8_t last = (uint8_t)(field->tile_count - 1);
        for (size_t k = 0; k < count; k++)
            if (field->tile_map[k] > last)
                field->tile_map[k] = last;
    }
    show_status_done("Loading tilemap");
    return 1;
}

// Makes the buffers that only shader layers use, so terrain_load calls it only when those are on,
// and after the heights and shadows are in. terrain_free_buffers releases them.
static void make_normal_light(terrain_field *field)
{
    int n = field->n;
    size_t count = (size_t)n * (size_t)n;
    field->normal_light = (uint8_t *)xmalloc(3 * count);
    // One bit per vertex, rounded up to whole bytes: 16641 vertices take 2081 bytes. The bits
    // start clear because the loop below works out each entry at once.
    field->normal_dirty = (uint8_t *)tracked_calloc((count + 7) / 8, 1);
    if (!field->normal_dirty)
        fatal_out_of_memory();
    for (int z = 0; z < n; z++) {
        show_status_progress("Creating terrain normals");
        for (int x = 0; x < n; x++)
            terrain_normal_light_vertex(field, x, z, field->normal_light + 3 * ((size_t)z * n + x));
    }
    show_status_done("Creating terrain normals");
}

// The companion texture of a decal ("_tnorm" or "_tspec"), PNG first, then PPM.
static uint32_t decal_companion(const char *name, const char *kind)
{
    // The part from the last dot on is what gets replaced, so "logo.png" with "_tnorm" tries
    // "logo_tnorm.png" and then "logo_tnorm.ppm". A name without a dot has no companion and gives
    // 0.
    const char *dot = strrchr(name, '.');
    if (!dot)
        return 0;
    char suffix[32];
    uint32_t texture = 0;
    static const char *const extensions[2] = {".png", ".ppm"};
    for (const char *extension : extensions) {
        snprintf(suffix, sizeof suffix, "%s%s", kind, extension);
        char *companion = replace_suffix(name, dot, suffix);
        if (companion) {
            texture = load_texture(companion);
            tracked_free(companion);
        }
        if (texture)
            break;
    }
    return texture;
}

// Decals are optional, so nothing that goes wrong here fails the load. Reading ends at the first
// row that does not fit the pattern, which is also how the end of the file is met.
static void read_decals(terrain_field *field, const char *base)
{
    vfile *file = track_file_open(base, "decals", "rb", 0);
    if (!file)
        return;
    if (!decal_index_init(field)) {
        vfile_close(file);
        return;
    }
    for (;;) {
        decal d;
        // Zeroing gives null and 0 for whatever is not loaded below. The test for a decal without
        // a picture relies on that, as only one of image and texture is attempted.
        memset(&d, 0, sizeof d);
        char name[1024];
        // The width 1023 leaves room for the terminator in name. The scan has consumed the whole
        // row by the time it is judged, so each continue below resumes at the next row.
        if (vfile_scanf(file, "[ %f %f ] %f %f %f %1023s ", &d.x, &d.z, &d.heading, &d.size, &d.aspect, name) != 6)
            break;
        show_status_progress("Loading decals");
        const float numbers[] = {d.x, d.z, d.heading, d.size, d.aspect};
        if (!text_values_finite(numbers, 5)) {
            console_print("Error reading decals: a row has a number that is not finite");
            continue;
        }
        if (!track_data_name(name, "decals"))
            continue;  // dropped, as a decal whose picture does not load is
        if (field->texture_method == 1) {
            if (!load_image(name, &d.image, &d.image_width, &d.image_height))
                d.image = NULL;
        } else {
            d.texture = load_texture(name);
        }
        if (field->shader_layers) {
            d.normal_texture = decal_companion(name, "_tnorm");
            d.spec_texture = decal_companion(name, "_tspec");
        }
        if (!d.image && !d.texture)
            continue;
        d.sin_heading = sinf(d.heading);
        d.cos_heading = cosf(d.heading);
        growable_array_append(&field->decals, &d);
    }
    show_status_done("Loading decals");
    // The cells are emptied and then filled by decal index, so this waits until the list is
    // complete and holds only the decals that were kept.
    for (int cz = 0; cz < 8; cz++)
        for (int cx = 0; cx < 8; cx++)
            field->decal_cells[cz][cx].count = 0;
    for (int i = 0; i < field->decals.count; i++)
        decal_cells_add(field, i);
    vfile_close(file);
}

// Returns 1 with the ground loaded, or 0 with the field empty. The order matters: the heights set
// n, which the shading and shadows are checked against. The texture method decides how tiles and
// decals are kept, and the tile types must be known before the tile map is clamped.
int terrain_load(terrain_field *field, const char *base, int method)
{
    if (field->heights)
        terrain_unload(field);
    // The reset frees nothing, so a loaded ground has to be unloaded first or its buffers and
    // textures would be lost.
    terrain_field_reset(field);
    show_status_log("Loading terrain");
    if (!read_header_and_heights(field, base)) {
        terrain_unload(field);
        return 0;
    }
    choose_texture_method(field, method);
    if (!read_shading(field, base) || !read_shadows(field, base)) {
        terrain_unload(field);
        return 0;
    }
    if (debug_level >= 1)
        tova_log("%lu bytes texture memory used before ground tiles loaded\n", (unsigned long)texture_memory_bytes);
    if (!read_tiles(field, base) || !read_tilemap(field, base)) {
        terrain_unload(field);
        return 0;
    }
    if (field->shader_layers)
        make_normal_light(field);
    if (field->texture_method == 2 || field->texture_method == 3) {
        terrain_create_low_detail(field);
        if (debug_level >= 1)
            tova_log("%lu bytes texture memory used after low detail ground textures\n",
                     (unsigned long)texture_memory_bytes);
    }
    terrain_ring_init(field);
    read_decals(field, base);
    return 1;
}

// Also used by terrain_load to clean up after a failure, when only some of the parts exist, hence
// the tests before the first two steps.
void terrain_unload(terrain_field *field)
{
    if (field->framebuffer && glDeleteFramebuffersEXT) {
        GLuint framebuffer = field->framebuffer;
        glDeleteFramebuffersEXT(1, &framebuffer);
    }
    if (field->decals.data || field->decal_scratch[0].data)
        decal_index_free(field);
    terrain_ring_free(field);
    terrain_free_low_detail(field);
    // This comes last because it resets the record, and the steps above still need the handles and
    // pointers stored in it.
    terrain_free_buffers(field);
}

// ---- Saving ----

// Removes a file written under root 0 (a temporary left by a failed save).
static void remove_written(const char *name)
{
    vfile_remove(name);
}

// The two names of a file being saved. The temporary has 16 more bytes than the final name, enough
// for ".part".
struct save_target {
    char final_name[1024];
    char temporary[1040];
};

// Fills in both names and opens only the temporary, so the existing file is untouched until
// save_commit. A file returned from here goes through save_close and then save_commit. After a
// null there is nothing to commit.
static vfile *save_open(save_target *target, const char *folder, const char *name)
{
    snprintf(target->final_name, sizeof target->final_name, "@%s/%s", folder, name);
    snprintf(target->temporary, sizeof target->temporary, "%s.part", target->final_name);
    vfile *file = vfile_open(target->temporary, "wb");
    if (!file)
        say("Can't open '%s'", name);
    return file;
}

// Closes a written file: 1 when every write and the close succeeded.
static int save_close(vfile *file, int written)
{
    // Flush and close both run even when written is 0, so the file is released on failure too.
    // Their results count because buffered data may fail to reach the disk only at this point.
    int flushed = vfile_flush(file) == 0;
    int closed = vfile_end(file) == 0;
    tracked_free(file);
    return written && flushed && closed;
}

static int save_commit(save_target *target, int ok, const char *name)
{
    // With ok 0 the rename is not attempted. A failed write and a failed rename then end alike:
    // the temporary is removed and the old file stays.
    if (ok && vfile_rename(target->temporary, target->final_name))
        return 1;
    remove_written(target->temporary);
    say("Can't write '%s'", name);
    return 0;
}

// Writes the shading buffer as it is, or doubled for the older format. The row buffer limits n to
// 8193.
static int write_ppm(terrain_field *field, const char *folder, const char *name, int doubled)
{
    save_target target;
    vfile *file = save_open(&target, folder, name);
    if (!file)
        return 0;
    int n = field->n;
    int ok = vfile_printf(file, "P6\n%d %d\n255\n", n, n) > 0;
    uint8_t row[3 * 8193];
    for (int z = 0; z < n && ok; z++) {
        const uint8_t *source = field->shading + 3 * (size_t)z * n;
        // Doubling saturates instead of wrapping: 100 gives 200, 127 gives 254, and anything from
        // 128 up gives 255. Such a value reads back from shading.ppm as 127.
        for (int k = 0; k < 3 * n; k++)
            row[k] = doubled ? (uint8_t)(source[k] > 127 ? 255 : source[k] * 2) : source[k];
        ok = vfile_write(file, row, 3 * (size_t)n) == 3 * (size_t)n;
    }
    return save_commit(&target, save_close(file, ok), name);
}

static int write_heights(terrain_field *field, const char *folder)
{
    int n = field->n;
    size_t count = (size_t)n * (size_t)n;
    // The bounds are measured afresh so that the 65536 sample values span exactly the heights in
    // use. A range of 655.35 gives steps of 0.01. The field keeps the new bounds even if the save
    // fails later.
    float min = field->heights[0], max = field->heights[0];
    for (size_t k = 1; k < count; k++) {
        if (field->heights[k] < min)
            min = field->heights[k];
        if (field->heights[k] > max)
            max = field->heights[k];
    }
    field->min_height = min;
    field->max_height = max;

    save_target header;
    vfile *file = save_open(&header, folder, "terrain.hf");
    if (!file)
        return 0;
    // No ':' is written after the numbers, which is what makes read_heights take the samples from
    // terrain.png. The header stays under its temporary name until the picture is in place.
    int header_ok = save_close(file, vfile_printf(file, "%d %f %f %f\n", field->level, (double)field->cell,
                                                  (double)min, (double)max) > 0);

    // Flat ground has no range: every sample is 0 and reads back as min.
    uint16_t *samples = (uint16_t *)xmalloc(count * sizeof(uint16_t));
    double inverse = max > min ? 1.0 / ((double)max - (double)min) : 0.0;
    for (size_t k = 0; k < count; k++) {
        // Adding 0.5 rounds to the nearest sample. A height of 25 in the range 0 to 100 gives
        // 16384.25, stored as 16384 and read back as about 25.0004. The highest point reaches
        // 65535.5 and is clamped to 65535.
        double v = ((double)field->heights[k] - min) * inverse * 65535 + 0.5;
        samples[k] = (uint16_t)(v < 0 ? 0 : (v > 65535 ? 65535 : (int)v));
    }
    char png_name[1040], png_final[1024];
    snprintf(png_final, sizeof png_final, "@%s/terrain.png", folder);
    snprintf(png_name, sizeof png_name, "%s.part", png_final);
    int png_ok = png_write_grey16(png_name, samples, n, n);
    tracked_free(samples);
    // Both files must be complete before either is renamed. If one failed, both temporaries go and
    // the old pair is untouched.
    if (!header_ok || !png_ok) {
        remove_written(header.temporary);
        remove_written(png_name);
        say("Can't write '%s'", header_ok ? "terrain.png" : "terrain.hf");
        return 0;
    }
    // The picture goes in first, but the old one is kept aside until the header is in
    // too, so that a failure of either rename leaves the old pair.
    char png_kept[1040];
    snprintf(png_kept, sizeof png_kept, "%s.old", png_final);
    // kept is 0 when there was no picture to put aside, as on a first save, and the failure paths
    // below then have nothing to put back.
    int kept = vfile_rename(png_final, png_kept);
    if (!vfile_rename(png_name, png_final)) {
        if (kept)
            vfile_rename(png_kept, png_final);
        remove_written(header.temporary);
        remove_written(png_name);
        say("Can't write '%s'", "terrain.png");
        return 0;
    }
    // save_commit has already removed the temporary header and reported the failure, so only the
    // picture is rolled back here: the old one returns or, if none was kept, the new one is
    // removed.
    if (!save_commit(&header, 1, "terrain.hf")) {
        if (kept)
            vfile_rename(png_kept, png_final);
        else
            remove_written(png_final);
        return 0;
    }
    if (kept)
        remove_written(png_kept);
    return 1;
}

// Returns 1 when everything was written. It stops at the first failure, and files committed before
// that stay in their new form. Shadows and tile types are not written.
int terrain_save(terrain_field *field)
{
    const char *folder = track_state.track_folder;
    if (!folder || !field->heights) {
        console_print("Can't save the terrain: no track is loaded");
        return 0;
    }
    if (!write_heights(field, folder))
        return 0;
    // Brings shading entries outdated by height edits up to date. It must precede both pictures,
    // which are copied straight from the buffer.
    terrain_refresh_shading(field);
    if (!write_ppm(field, folder, "shading.ppm", 1) || !write_ppm(field, folder, "shadingx2.ppm", 0))
        return 0;

    save_target target;
    vfile *file = save_open(&target, folder, "tilemap");
    if (!file)
        return 0;
    size_t m = (size_t)1 << field->level;
    if (!save_commit(&target, save_close(file, vfile_write(file, field->tile_map, m * m) == m * m), "tilemap"))
        return 0;

    // If the decal list was never made, no file is written and a decals file already in the folder
    // stays. A list that exists but is empty does replace it, with an empty file.
    if (!field->decals.data)
        return 1;
    file = save_open(&target, folder, "decals");
    if (!file)
        return 0;
    int ok = 1;
    for (int i = 0; i < field->decals.count && ok; i++) {
        const decal *d = (const decal *)growable_array_at(&field->decals, i);
        // A decal does not store its file name, so the name is looked up from the image or the
        // texture, whichever this method loaded. A decal with no name found is left out of the
        // file.
        const char *name = field->texture_method == 1 ? image_name(d->image) : texture_name(d->texture);
        if (!name)
            continue;
        // The spaces inside the reader's bracket pattern match no space as well, so this tighter
        // form reads back. %f keeps six decimals.
        ok = vfile_printf(file, "[%f %f] %f %f %f %s\n", (double)d->x, (double)d->z, (double)d->heading,
                          (double)d->size, (double)d->aspect, name) > 0;
    }
    return save_commit(&target, save_close(file, ok), "decals");
}
