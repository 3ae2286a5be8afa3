// Damaged game data: every reader of a file the generator writes is fed seeded mutations
// of that file (cuts at many lengths, flipped bytes, huge, negative and non-finite
// numbers, fields taken out, very long lines and names). Each copy goes into the
// per-user root, where it shadows the generated file, and the reader must give its
// failure or a sane result without a crash, a hang or a read outside its buffers. Run
// the address checker's build to see the last kind.
#include "assets/fonts.h"
#include "assets/model_cache.h"
#include "assets/png_io.h"
#include "assets/qb_model.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/vfile.h"
#include "game/camera_keyframes.h"
#include "game/config.h"
#include "game/points_series.h"
#include "game/track_list.h"
#include "sim/engine_description.h"
#include "sim/engine_sound_table.h"
#include "sim/racing_lines.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/ground_materials.h"
#include "world/lighting.h"
#include "world/terrain_field.h"
#include "world/terrain_files.h"
#include "world/timing_gates.h"
#include "world/track.h"
#include "world/track_cameras.h"
#include "world/track_loader.h"
#include "world/track_objects.h"

#include <algorithm>
#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Damages generated data files in repeatable ways and feeds the copies to the readers. The test at
// the end walks a table of rows: it gets the original bytes, lets mutations_of build the damaged
// copies, writes them one after another to the same path under the per-user root and calls the
// row's reader. A reader returns true for a refusal or a sane result. Since one name is read again
// and again, and many loaders fill global tables or caches, the readers clean up after themselves
// so that an earlier copy doesn't answer for a later one.
struct seeded {
    uint32_t state;
    // The product wraps modulo 2^32, which unsigned arithmetic allows.
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    // The low 8 bits are dropped because in a generator of this form they repeat after short
    // cycles. That leaves 24 bits, enough to reach any offset in a file of up to 16 MiB. For n of
    // 0 the result is 0, so callers must not index an empty container with it.
    size_t below(size_t n) { return n ? (size_t)(next() >> 8) % n : 0; }
};

// Where the numbers and names of a text file stand: [begin, end) of each run of
// characters that are not white space.
std::vector<std::pair<size_t, size_t>> tokens_of(const std::string &text)
{
    // For example "ab  7\n" gives {0, 2} and {4, 5}.
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t i = 0; i < text.size();) {
        // The cast matters: isspace is undefined for negative values, which a plain char can hold.
        while (i < text.size() && isspace((unsigned char)text[i]))
            i++;
        size_t begin = i;
        while (i < text.size() && !isspace((unsigned char)text[i]))
            i++;
        // White space at the end of the text leaves begin at the text's size, which must not
        // become an empty token.
        if (i > begin)
            out.push_back({begin, i});
    }
    return out;
}

// Looks at the first 4096 bytes at most and calls the file text when under 2 percent of them are
// control bytes below tab or above 126. For a full 4096 bytes, 81 odd ones pass (81 * 50 = 4050)
// and 82 don't. An empty file is not text.
bool looks_like_text(const std::string &bytes)
{
    size_t odd = 0, n = bytes.size() < 4096 ? bytes.size() : 4096;
    for (size_t i = 0; i < n; i++)
        odd += (unsigned char)bytes[i] < 9 || (unsigned char)bytes[i] > 126;
    return odd * 50 < n;
}

// A PNG whose header chunk says otherwise, with its check value made right again so the
// reader gets past it: sides, bit depths, colour types and interlacing it may refuse.
std::vector<std::string> png_header_edits(const std::string &original)
{
    std::vector<std::string> out;
    // 33 bytes are the 8 of the signature, 4 of length, 4 of chunk name, 13 of header data and 4
    // of check value. For anything but a PNG the list stays empty, so mutations_of can call this
    // for any file.
    if (original.size() < 33 || original.compare(0, 8, "\x89PNG\r\n\x1a\n") || original.compare(12, 4, "IHDR"))
        return out;
    // Offsets 16 and 20 are the width and height, 24 the bit depth, 25 the colour type and 28 the
    // interlace method.
    struct edit {
        int at, length;
        uint32_t value;
    } edits[] = {{16, 4, 0},          {16, 4, 0x7FFFFFFF}, {16, 4, 100000}, {20, 4, 0},     {20, 4, 0xFFFFFFFF},
                 {20, 4, 3},          {24, 1, 16},         {24, 1, 1},      {24, 1, 7},     {25, 1, 3},
                 {25, 1, 4},          {25, 1, 0},          {25, 1, 6},      {25, 1, 5},     {28, 1, 1}};
    for (const edit &e : edits) {
        std::string bytes = original;
        // PNG numbers have their high byte first: 100000 at offset 16 is written as 00 01 86 A0.
        for (int i = 0; i < e.length; i++)
            bytes[e.at + i] = (char)(e.value >> (8 * (e.length - 1 - i)));
        // The check value covers the chunk's name and its data, 4 + 13 = 17 bytes from offset 12,
        // and is stored at offset 29.
        uint32_t check = (uint32_t)crc32(0, (const Bytef *)bytes.data() + 12, 17);
        for (int i = 0; i < 4; i++)
            bytes[29 + i] = (char)(check >> (8 * (3 - i)));
        out.push_back(bytes);
    }
    return out;
}

// The damaged copies of one file, the same on every run for one seed.
std::vector<std::string> mutations_of(const std::string &original, uint32_t seed, int rounds)
{
    seeded random{seed};
    std::vector<std::string> out;
    size_t size = original.size();
    // This assigns the whole list, so it has to come before the pushes below.
    out = png_header_edits(original);
    // Short cuts end inside or just after signatures and headers; 0 gives an empty file. The size
    // test keeps an undamaged copy from being added here.
    for (size_t cut : {0, 1, 2, 3, 4, 7, 12, 20, 33, 60})
        if (cut < size)
            out.push_back(original.substr(0, cut));
    // Cuts near the twelfths of the file, moved on by 0 to 6 bytes so they don't always fall on
    // the same alignment. With 1200 bytes, k = 5 cuts between 500 and 506.
    for (int k = 1; k < 12; k++)
        out.push_back(original.substr(0, size * k / 12 + random.below(7)));
    for (int r = 0; r < rounds; r++) {
        std::string bytes = original;
        // Overwrites 1 to 12 places and keeps the length, so that sizes and offsets stored
        // elsewhere in the file still fit.
        for (int k = 1 + (int)random.below(12); k > 0 && !bytes.empty(); k--)
            bytes[random.below(bytes.size())] = (char)random.next();
        out.push_back(bytes);
    }
    // Bytes put in, and a stretch said twice.
    for (int r = 0; r < rounds / 3 + 1; r++) {
        std::string bytes = original;
        size_t at = random.below(size + 1);
        std::string run;
        for (int k = 1 + (int)random.below(9); k > 0; k--)
            run += (char)random.next();
        bytes.insert(at, run);
        out.push_back(bytes);
        // The length is at least 1 and from + length doesn't pass the end of a file that isn't
        // empty. With "abcdef", from 2 and length 3, the result is "abcde" + "cdef", so "cde"
        // stands twice.
        size_t from = random.below(size), length = 1 + random.below(size - from);
        out.push_back(original.substr(0, from + length) + original.substr(from));
    }
    // Chosen at the edges of number types: the two ends of a signed 32-bit integer, one past the
    // unsigned range, 1e39, which is too large for a float but fits a double, and a value too long
    // for 64 bits.
    static const char *const numbers[] = {"nan", "inf", "-inf", "-1", "-2147483648", "2147483647",
                                          "4294967296", "1e39", "-1e39", "99999999999999999999", "0", "-0"};
    bool text = looks_like_text(original);
    // A binary file's words are those of its text header ("P6\n2 2\n255\n"): its first
    // bytes up to one that is not text.
    size_t header = 0;
    while (!text && header < size && header < 40 &&
           (isprint((unsigned char)original[header]) || isspace((unsigned char)original[header])))
        header++;
    auto tokens = tokens_of(text ? original : original.substr(0, header));
    if (!text) {
        // If the first data bytes happen to be printable they join the last token or form one of
        // their own. Dropping the last token keeps the replacement inside the header; the words
        // before it remain to choose from.
        if (!tokens.empty() && header < size)
            tokens.pop_back();  // it may run on into the data
        for (int r = 0; r < rounds && !tokens.empty(); r++) {
            std::string bytes = original;
            auto t = tokens[random.below(tokens.size())];
            bytes.replace(t.first, t.second - t.first, numbers[random.below(sizeof numbers / sizeof *numbers)]);
            out.push_back(bytes);
        }
    }
    if (text) {
        // Without tokens, below(0) would give index 0 into an empty list.
        if (tokens.empty())
            return out;
        for (int r = 0; r < 2 * rounds; r++) {
            std::string bytes = original;
            // Back to front, so earlier tokens keep their places.
            std::vector<size_t> picks;
            for (int k = 1 + (int)random.below(3); k > 0; k--)
                picks.push_back(random.below(tokens.size()));
            // Sorting through reverse iterators puts the highest index first. A token picked twice
            // is replaced twice with its old length, so "12" may become "nan" and then "-1n",
            // which is just one more kind of damage.
            std::sort(picks.rbegin(), picks.rend());
            for (size_t t : picks)
                bytes.replace(tokens[t].first, tokens[t].second - tokens[t].first,
                              numbers[random.below(sizeof numbers / sizeof *numbers)]);
            out.push_back(bytes);
        }
        // An erased field leaves its spaces behind, so the fields after it move up by one for the
        // reader. The long names alternate between 3000 and 70000 characters.
        for (int r = 0; r < rounds / 2 + 1; r++) {
            auto t = tokens[random.below(tokens.size())];
            std::string missing = original;
            missing.erase(t.first, t.second - t.first);
            out.push_back(missing);
            std::string longer = original;
            longer.replace(t.first, t.second - t.first, std::string(r % 2 ? 70000 : 3000, 'x'));
            out.push_back(longer);
        }
        // A line taken out, and every line cut after its first field.
        size_t line = original.find('\n', random.below(size));
        // Removes the line after the newline found: "a\nb\nc\n" with the newline at 1 becomes
        // "a\nc\n". If no further newline follows, the rest of the file goes.
        if (line != std::string::npos) {
            size_t end = original.find('\n', line + 1);
            out.push_back(original.substr(0, line) + (end == std::string::npos ? "" : original.substr(end)));
        }
        std::string first_fields;
        for (size_t i = 0; i < size;) {
            size_t end = original.find('\n', i);
            if (end == std::string::npos)
                end = size;
            std::string row = original.substr(i, end - i);
            // The search starts at the first character that isn't a space, so "  a b" is cut to "
            // a" and not to nothing. A row without a later space is kept whole.
            size_t space = row.find(' ', row.find_first_not_of(' '));
            first_fields += row.substr(0, space) + "\n";
            // For a last row without a newline, end is size, so this passes the end and stops the
            // loop.
            i = end + 1;
        }
        out.push_back(first_fields);
    } else {
        // Huge and negative counts and sizes where words stand.
        static const uint32_t words[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00FFFFFFu, 0x10000u};
        for (int r = 0; r < rounds; r++) {
            std::string bytes = original;
            // The first half of the rounds strikes the first 64 bytes, where headers stand in many
            // formats; the rest strike anywhere. The mask rounds down to a multiple of 4, so 70
            // becomes 68.
            size_t at = size < 8 ? 0 : random.below(r < rounds / 2 ? (size < 64 ? size : 64) : size) & ~(size_t)3;
            uint32_t w = words[random.below(sizeof words / sizeof *words)];
            // Low byte first, so 0x10000 is written as 00 00 01 00. The bound matters near the
            // end: at 68 in a file of 70 bytes, two bytes are written.
            for (int i = 0; i < 4 && at + i < bytes.size(); i++)
                bytes[at + i] = (char)(w >> (8 * i));
            out.push_back(bytes);
        }
    }
    return out;
}

// Gives the bytes as the game's file layer delivers them, zero bytes included. A file that can't
// be opened gives an empty string, the same as an empty file.
std::string vfile_contents(const char *name)
{
    std::string out;
    vfile *file = vfile_open(name, "rb");
    char block[4096];
    size_t got;
    while (file && (got = vfile_read(file, block, sizeof block)) > 0)
        out.append(block, got);
    vfile_close(file);
    return out;
}

// Takes a pointer to the first of three floats in a row; read_lines passes the address of a
// sample's x and so also tests the two floats after it.
bool finite3(const float *v)
{
    return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]);
}

// Each reader takes the game name of the file and says whether what it made is sane;
// a refusal is sane.
typedef bool (*file_reader)(const char *name);

bool read_png(const char *name)
{
    uint8_t *pixels = NULL;
    int width = 0, height = 0, depth = 0;
    char *info = NULL;
    int ok = png_read_texture(name, &pixels, &width, &height, &depth, &info);
    // Success promises a pixel buffer and positive sizes. Both buffers are this caller's to free,
    // whatever the sizes say.
    bool sane = !ok || (pixels && width > 0 && height > 0 && depth > 0);
    tracked_free(pixels);
    tracked_free(info);
    return sane;
}

bool read_image(const char *name)
{
    uint8_t *pixels = NULL;
    int width = 0, height = 0;
    int ok = load_image(name, &pixels, &width, &height);
    bool sane = !ok || (pixels && width > 0 && height > 0);
    // The next mutation comes under the same name, so nothing read from this one may stay cached.
    purge_textures(1);
    return sane;
}

bool read_texture(const char *name)
{
    load_texture(name);
    purge_textures(1);
    // No result is examined here: the reader passes by coming back without a crash or a hang.
    return true;
}

bool read_font(const char *name)
{
    font &f = font_numbers;  // free_fonts frees it
    font_load(&f, name, "0123456789");
    bool sane = true;
    // Covers all 256 characters, though only the ten digits were asked for, so the entries outside
    // the digits must be finite too.
    for (int c = 0; c < 256; c++)
        sane = sane && isfinite(f.advances[c]) && isfinite(f.boxes[c][0]) && isfinite(f.boxes[c][3]);
    free_fonts();
    return sane;
}

bool read_model(const char *name)
{
    model_mesh *first = qb_read_model(name);
    bool sane = true;
    // Drawing indexes the vertices and bones by what the file said.
    for (const model_mesh *mesh = first; mesh; mesh = mesh->next) {
        // A triangle has three vertex indices, and a vertex has four bone indices when the mesh
        // has bones at all. With a bone count of 0 the only index accepted is 0.
        for (int i = 0; i < 3 * mesh->triangle_count; i++)
            sane = sane && mesh->triangles[i] >= 0 && mesh->triangles[i] < mesh->vertex_count;
        for (int i = 0; mesh->bone_indices && i < 4 * mesh->vertex_count; i++)
            sane = sane && mesh->bone_indices[i] >= 0 && mesh->bone_indices[i] < (mesh->bone_count > 0 ? mesh->bone_count : 1);
    }
    while (first) {
        // The link is read before mesh_free, since the mesh that holds it is gone afterwards.
        model_mesh *next = first->next;
        mesh_free(first);
        first = next;
    }
    return sane;
}

bool read_shape(const char *name)
{
    collision_shape *shape = load_shape(name);
    // Huge centres may give an infinite circle; never a NaN one.
    bool sane = !shape || !isnan(shape_bounding_radius(shape));
    free_shape_cache();
    return sane;
}

bool read_terrain(const char *name)
{
    // Keeps the folder: "@pebble/tilemap" gives "@pebble". The whole terrain is then loaded, so
    // one reader serves any file of the folder, with the damaged one shadowing its original and
    // the rest coming from the generated data.
    std::string base(name, strrchr(name, '/') - name);
    terrain_field *field = terrain_field_create();
    bool sane = true;
    if (terrain_load(field, base.c_str(), 1)) {
        sane = field->field_size > 0 && isfinite(field->field_size) && isfinite(field->min_height);
        for (int i = 0; i < field->decals.count; i++) {
            const decal *d = (const decal *)growable_array_at(&field->decals, i);
            sane = sane && isfinite(d->x) && isfinite(d->z) && isfinite(d->heading) && isfinite(d->size) &&
                   isfinite(d->aspect);
        }
        terrain_unload(field);
    }
    terrain_field_destroy(field);
    return sane;
}

// Reads the tile list into a fresh field with no terrain loaded, so a failure here belongs to this
// file alone.
bool read_tileinfo(const char *name)
{
    terrain_field *field = terrain_field_create();
    vfile *file = vfile_open(name, "rb");
    if (file)
        tileinfo_read(field, file);
    vfile_close(file);
    bool sane = field->tile_count >= 0;
    terrain_unload(field);
    terrain_field_destroy(field);
    purge_textures(1);
    return sane;
}

bool read_gates(const char *name)
{
    track_objects_create_tables();
    read_timing_gates(name);
    // The counts are checked first. The loops below test sane before they index, so a start gate
    // count past the table's limit fails the test instead of running off the array.
    bool sane = track_state.checkpoint_count >= 0 && track_state.start_gate_count >= 0 &&
                track_state.start_gate_count <= track_max_start_gates;
    for (int i = 0; sane && i < track_state.start_gate_count; i++)
        sane = finite3(track_state.start_gate_positions[i]) && isfinite(track_state.start_gate_headings[i]);
    for (int i = 0; sane && i < track_state.checkpoint_count; i++)
        sane = finite3(track_state.checkpoints[i].centre) && finite3(track_state.checkpoints[i].direction) &&
               isfinite(track_state.checkpoints[i].radius);
    timing_gates_free();
    track_objects_free_tables();
    return sane;
}

bool read_cameras(const char *name)
{
    read_track_cameras(name);
    bool sane = true;
    // The list has no count here; a null from track_camera_at ends it.
    for (int i = 0; track_camera_at(i); i++) {
        const track_camera *camera = track_camera_at(i);
        sane = sane && isfinite(camera->field_of_view) && isfinite(camera->auto_fov_size) && isfinite(camera->x) &&
               isfinite(camera->y) && isfinite(camera->z);
    }
    return sane;
}

bool read_light(const char *name)
{
    read_lighting(name);
    // The file may also add flares, which the check below doesn't read, so they are freed first.
    growable_array_free(&track_state.flares);
    const lighting_globals &l = lighting_state;
    return finite3(l.sun_vector) && finite3(l.sun_color) && finite3(l.ambient) && finite3(l.global_ambient) &&
           isfinite(l.near_plane) && isfinite(l.far_plane) && isfinite(l.fog_density) && finite3(l.fog_color);
}

// Shared by the statue and billboard readers. It calls read_row until that returns 0, so a row
// reader that kept reporting success at the end of the file would hang the test. Both lists are
// checked; the one this file doesn't fill is simply empty.
bool read_rows(const char *name, int (*read_row)(vfile *))
{
    track_objects_create_tables();
    vfile *file = vfile_open(name, "rb");
    while (file && read_row(file))
        ;
    vfile_close(file);
    bool sane = true;
    for (int i = 0; i < track_state.statues.count; i++) {
        const statue *s = (const statue *)growable_array_at(&track_state.statues, i);
        sane = sane && isfinite(s->x) && isfinite(s->y) && isfinite(s->z) && isfinite(s->angle);
    }
    for (int i = 0; i < track_state.billboards.count; i++) {
        const billboard *b = (const billboard *)growable_array_at(&track_state.billboards, i);
        sane = sane && isfinite(b->x) && isfinite(b->y) && isfinite(b->z) && isfinite(b->size) && isfinite(b->aspect);
    }
    track_objects_free_tables();
    purge_textures(1);
    free_shape_cache();
    return sane;
}

bool read_statues(const char *name)
{
    return read_rows(name, read_statue_row);
}

bool read_billboards(const char *name)
{
    return read_rows(name, read_billboard_row);
}

bool read_flagger_file(const char *name)
{
    track_objects_create_tables();
    // Comes from the undamaged gates file, so the flaggers are the only damaged input.
    read_timing_gates("@rabbithill/timing_gates");
    read_flaggers(name);
    bool sane = finite3(starter.start_point) && finite3(starter.end_point) && isfinite(starter.duration);
    timing_gates_free();
    track_objects_free_tables();
    purge_textures(1);
    return sane;
}

bool read_braap(const char *name)
{
    // A copy of the built-in description, so that what the damaged file changes lands in this
    // local and not in the one the next mutation starts from.
    engine_description description = *builtin_engine_description("250");
    vfile *file = vfile_open(name, "rb");
    if (file) {
        set_pipe_taps(&description, 1.0f, 1.0f, 0.0f, 0, 15);
        read_braap_file(&description, file, name);
        vfile_close(file);
    }
    // An empty list (count 0) is the engine's to replace with its default.
    bool sane = description.sound_table && description.bias_count >= 0 && description.bias_count <= 100 &&
                description.scale_count >= 0 && description.scale_count <= 100;
    free_engine_sound_tables();
    free_engine_sample_cache();
    return sane;
}

bool read_sound_table(const char *name)
{
    sound_table *table = engine_sound_table_named(name, "test");  // listed, so freed below
    // A null table is a refusal. Both sides must be positive before their product is used as the
    // cell count.
    bool sane = !table || (table->rows > 0 && table->columns > 0);
    for (int i = 0; table && i < table->rows * table->columns; i++)
        sane = sane && isfinite(table->cells[i].rpm) && isfinite(table->cells[i].load);
    free_engine_sound_tables();
    free_engine_sample_cache();
    return sane;
}

bool read_sample(const char *name)
{
    const engine_sample *sample = engine_sample_named(name);
    // The sample isn't freed on its own; emptying the cache afterwards takes care of it.
    bool sane = !sample || sample->count > 0;
    free_engine_sample_cache();
    return sane;
}

bool read_lines(const char *name)
{
    // read_racing_lines takes a skill number and not a file name, so the number is worked out from
    // the name: novice 0, amateur 1, anything else 2.
    int skill = strstr(name, "novice") ? 0 : strstr(name, "amateur") ? 1 : 2;
    track_objects_create_tables();
    read_timing_gates("@rabbithill/timing_gates");
    // Clears the lines of the mutation before, so that the loop below sees what this file gave.
    reset_lines_database();
    read_racing_lines(skill);
    bool sane = true;
    for (int g = 0; g < lines_segment_count(); g++)
        for (int k = 0; k < line_slots_per_segment; k++) {
            const line_slot &slot = lines_segment_slots(g)[k];
            // A negative count makes sane false, and the sample loop is then skipped.
            sane = sane && slot.sample_count >= 0;
            for (int i = 0; sane && i < slot.sample_count; i++)
                sane = finite3(&slot.samples[i].x) && isfinite(slot.samples[i].speed) && isfinite(slot.samples[i].lean);
        }
    timing_gates_free();
    track_objects_free_tables();
    return sane;
}

// Shared by read_series and made_file, so the standings are written and read back against the same
// two tracks. The NULL ends the list.
const char *const tracks[] = {"pebble/terrain.hf", "rabbithill/terrain.hf", NULL};

bool read_series(const char *name)
{
    // The standings are read with their series.
    std::string series(name + 1, strstr(name, ".series") + strlen(".series"));
    // The name lost its "@" and whatever follows ".series" above, so
    // "@series/pebble_cup.series_standings" also leads to "series/pebble_cup.series".
    const char *files[] = {series.c_str(), "pebble/terrain.hf", NULL};
    build_track_list(tracks);
    int count = read_points_series(files);
    // A count of 0 is a refusal. Otherwise the standings must not claim more completed events than
    // the series has.
    bool sane = count == 0 || (series_list && series_list[0].event_count >= 0 &&
                               series_list[0].completed <= series_list[0].event_count);
    free_points_series();
    free_track_and_demo_lists();
    return sane;
}

bool read_track_desc(const char *name)
{
    // The lists hold names relative to the data folder, without the "@".
    const char *files[] = {name + 1, "pebble/terrain.hf", NULL};
    build_track_list(files);
    free_track_and_demo_lists();
    return true;
}

bool read_archive(const char *name)
{
    (void)name;
    // The archive is found through the file index and not by name, so the index is dropped and
    // built again to take up the new copy. The second shutdown lets go of it before the next copy
    // is written.
    file_system_shutdown();
    build_file_index();
    // Its members, plain, compressed and scrambled, read to their ends.
    for (const char *member :
         {"@about.txt", "@checks/plain.txt", "@checks/deflated.txt", "@checks/both.txt", "@checks/joined.txt", "@empty"})
        vfile_contents(member);
    file_system_shutdown();
    return true;
}

// A compressed or scrambled file read by its plain name, through its layers.
bool read_stream(const char *name)
{
    std::string plain = name;
    // Erases from the first dot after the last slash: "@checks/scrambled.txt.scram" becomes
    // "@checks/scrambled".
    plain.erase(plain.find('.', plain.rfind('/')));
    vfile_contents(plain.c_str());
    return true;
}

bool read_config(const char *name)
{
    (void)name;
    // config_read takes no name; the damaged copy is written over the config in the per-user root.
    config_read();
    return true;
}

bool read_keyframes(const char *name)
{
    // Passes the part after the last slash, so "@keycam/path" is read as "path".
    keyframes_read(strrchr(name, '/') + 1);
    return true;
}

struct reader_row {
    const char *file;  // under the generated data folder, or "user:" for a file made here
    file_reader read;
    int rounds;        // mutations of each kind
    int most;          // of those, at most this many, spread evenly (0: all); for slow readers
};

// A row's seed is 2024 plus its place in this table, so a row put in the middle changes the
// mutations of the rows after it. Add new rows at the end to keep the old ones as they were.
const reader_row rows[] = {
    {"font.png", read_png, 6, 0},
    {"numbers.png", read_font, 8, 0},
    {"samples/fence.png.info", read_texture, 10, 0},
    {"samples/gradient.z6", read_image, 8, 0},
    {"samples/cutout.z7", read_image, 8, 0},
    {"samples/shadow.pgm", read_image, 8, 0},
    {"samples/tiny.ppm", read_image, 10, 0},
    {"sky-e.ppm", read_image, 4, 0},
    {"gx250_frame.qb", read_model, 12, 0},
    {"rider_body.qb", read_model, 4, 0},
    {"generic_frame.shp", read_shape, 12, 0},
    {"statues/fence.shp", read_shape, 8, 0},
    {"pebble/terrain.hf", read_terrain, 8, 10},
    {"rabbithill/terrain.hf", read_terrain, 4, 5},
    {"rabbithill/terrain.png", read_terrain, 4, 4},
    {"rabbithill/tileinfo", read_tileinfo, 12, 24},
    {"rabbithill/decals", read_terrain, 6, 5},
    {"pebble/tilemap", read_terrain, 4, 6},
    {"pebble/shadingx2.ppm", read_terrain, 4, 5},
    {"pebble/texturelist", read_terrain, 8, 7},
    {"rabbithill/timing_gates", read_gates, 12, 0},
    {"rabbithill/cameras", read_cameras, 12, 0},
    {"rabbithill/lighting", read_light, 12, 0},
    {"rabbithill/statues", read_statues, 6, 0},
    {"rabbithill/billboards", read_billboards, 6, 0},
    {"rabbithill/flaggers", read_flagger_file, 8, 0},
    {"gx250.braap", read_braap, 12, 0},
    {"engines/four_stroke.table", read_sound_table, 12, 0},
    {"engines/fifty_0_0.raw", read_sample, 4, 0},
    {"rabbithill/lines_novice", read_lines, 4, 0},
    {"series/pebble_cup.series", read_series, 12, 0},
    {"rabbithill/desc", read_track_desc, 8, 0},
    {"zzzz.saf", read_archive, 6, 0},
    {"checks/scrambled.txt.scram", read_stream, 12, 0},
    {"user:mut/tileinfo.txt.gz", read_stream, 12, 0},
    {"user:config", read_config, 10, 0},
    {"user:keycam/path", read_keyframes, 10, 0},
    {"user:series/pebble_cup.series_standings", read_series, 12, 0},
};

class MutatedFiles : public gl_window_test<64, 64> {
  protected:
    game_data_roots roots;

    void SetUp() override
    {
        file_system_shutdown();
        register_library_hooks();
        console_clear();
        // made_file writes the camera path into this folder before the test loop gets to making
        // the row's own folders.
        make_folders((roots.user_root + "keycam/").c_str());
    }
    void TearDown() override
    {
        growable_array_free(&camera_keyframes);
        purge_models(1);
        purge_textures(1);
        free_shape_cache();
        file_system_shutdown();
    }
    // The files this test writes itself, through their own writers.
    std::string made_file(const char *file)
    {
        if (strstr(file, ".gz"))  // every optional header field
            return gzip_of(read_bytes(generated_data_dir() + "/rabbithill/tileinfo"), 2 | 4 | 8 | 16);
        // The configuration is saved by the game's own writer, so the mutations start from a file
        // in its real format.
        if (!strcmp(file, "user:config")) {
            EXPECT_TRUE(config_write());
            return read_bytes(roots.user_root + "config");
        }
        if (strstr(file, "_standings")) {
            const char *files[] = {"series/pebble_cup.series", "pebble/terrain.hf", NULL};
            build_track_list(tracks);
            if (read_points_series(files) != 1)
                return "";
            points_series *series = &series_list[0];
            series->completed = 3;
            // Gives the finished events different results by rotating the places. There is one
            // entry more than rider_count: with 4 riders, event 1 gets 1, 2, 3, 4, 0.
            for (int e = 0; e < series->completed; e++)
                for (int i = 0; i <= series->rider_count; i++)
                    series->events[e].moto_place[i] = (i + e) % (series->rider_count + 1);
            EXPECT_EQ(1, write_series_standings(series));
            free_points_series();
            free_track_and_demo_lists();
            // Skips the five characters of "user:".
            return read_bytes(roots.user_root + (file + 5));
        }
        // Any other name gets here and is made as a camera path: four keys at ticks 0, 100, 200
        // and 300, with x going from 0 to 4.5 and a quaternion of length 1.
        growable_array_free(&camera_keyframes);
        EXPECT_EQ(1, growable_array_init(&camera_keyframes, sizeof(camera_keyframe)));
        camera_keyframe frame = {};
        for (int i = 0; i < 4; i++) {
            frame.tick = 100 * i;
            frame.position[0] = 1.5f * i;
            frame.quaternion[3] = 1;
            frame.field_of_view = 70;
            growable_array_append(&camera_keyframes, &frame);
        }
        EXPECT_EQ(1, keyframes_write("path"));
        // Empties the list in memory, so that keys seen after a read come from the file and not
        // from this writer.
        camera_keyframes.count = 0;
        return read_bytes(roots.user_root + "keycam/path");
    }
};

TEST_F(MutatedFiles, EveryReaderRefusesOrCopesWithDamagedFiles)
{
    uint32_t seed = 2024;
    for (const reader_row &row : rows) {
        bool made = !strncmp(row.file, "user:", 5);
        std::string relative = made ? row.file + 5 : row.file;
        std::string original = made ? made_file(row.file) : read_bytes(generated_data_dir() + "/" + relative);
        ASSERT_GT(original.size(), 0u) << row.file;
        std::string game_name = "@" + relative;
        std::string copy = roots.user_root + relative;
        make_folders(copy.substr(0, copy.rfind('/')).c_str());
        // The undamaged file has to pass first. For a generated file no copy shadows it yet, so
        // this shows that the reader accepts good input before failures are blamed on damage.
        ASSERT_TRUE(row.read(game_name.c_str())) << row.file << " as written";
        int number = 0;
        std::vector<std::string> mutations = mutations_of(original, seed++, row.rounds);
        // A row with most 0, or with fewer mutations than most, uses all of them.
        size_t count = mutations.size(), taken = row.most && row.most < (int)count ? row.most : count;
        for (size_t k = 0; k < taken; k++) {
            // Spreads the choice over the whole list, so that no kind of damage at its end is lost
            // to the limit: with 60 mutations and 5 taken, these are 0, 12, 24, 36 and 48.
            const std::string &bytes = mutations[k * count / taken];
            write_bytes(copy, bytes);
            // The first copy is new to the file index; it must be what the reader sees.
            if (number == 0) {
                // The index was built before this copy existed and would still lead to the
                // generated file. Later copies overwrite the same path, so this is needed once per
                // row.
                file_system_shutdown();
                ASSERT_EQ(bytes, vfile_contents(game_name.c_str())) << row.file;
            }
            EXPECT_TRUE(row.read(game_name.c_str())) << row.file << " mutation " << number;
            number++;
        }
        // Other rows read the same folders and expect the generated file there, so the copy goes,
        // and the index that lists it goes too.
        remove(copy.c_str());
        file_system_shutdown();
    }
}

} // namespace
