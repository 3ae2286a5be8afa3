// The texture manager. load_texture turns a name into an OpenGL texture id through a
// cache of texture_records, kept in order of creation; load_image does the same for
// CPU-side RGBA chains. A lookup takes the first record whose name equals the asked
// name ignoring case (warning when the case differs), even if an exact match lies
// later. Names may be redirected first by alias entries that alias files ("LINK")
// leave behind; a leading "!" loads without detail reduction and is no part of the
// cached name.
//
// A file is recognised by its first token: Z7 / Z6 (predictive), P3 / P6 (PPM),
// ANIM1 (animated texture) and LINK (alias); anything else is read as PNG. Failures
// make no record, so the next request tries the file again.
//
// Generations: records made while texture_generation is 0 (start-up) are permanent.
// A race start raises the generation and zeroes texture_memory_bytes; the track load
// re-stamps (and charges again) every record it asks for, and purge_textures(0) frees
// the rest. purge_textures(1) at exit frees everything.
#include "assets/texture_manager.h"
#include "assets/animated_texture.h"
#include "assets/gl_caps.h"
#include "assets/image_formats.h"
#include "assets/mip_chain.h"
#include "assets/png_io.h"
#include "assets/texture_reduce.h"
#include "assets/texture_upload.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/growable_array.h"
#include "core/string_pool.h"
#include "core/vfile.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Resolves texture and image names to cached results. A miss opens the file, lets its first token
// choose the decoder, uploads or keeps the pixels, and appends a heap record that owns what must
// later be freed. Textures and CPU images have separate lists but share the generation stamp,
// which purge_textures compares with the current value to decide what goes. The lists are set up
// on first use and again after a full purge. The prefix listing at the end works from the file
// list and doesn't touch the caches.
uint32_t texture_generation;
// load_texture takes the growth of this counter across a load as the record's size, so an upload
// has to add its bytes here for the record to be charged correctly.
uint32_t texture_memory_bytes;
int texture_detail;
// 0 strips the compress flag from PNG textures and 2 forces it; other values leave the choice to a
// "[compress]" mark in the PNG's info text.
int texture_compression = 1;
int debug_level;

// Neither string is freed here, because both belong to the string pool. A null target makes the
// alias resolve to the asked name itself.
struct texture_alias {
    const char *alias_name;   // interned
    const char *target_name;  // interned
};

// The list holds pointers, so a record stays at its address when the array grows, and a pointer
// from texture_find_record stays good until a purge frees that record.
static growable_array texture_list;  // texture_record *
static growable_array image_list;    // image_record *
static growable_array alias_list;    // texture_alias
static int texture_lists_ready;
static int image_list_ready;

// Safe to repeat: the ready flag makes later calls return at once. Both load_texture and
// texture_alias_add call it, so an alias can be added before any texture is loaded.
static void create_texture_lists(void)
{
    if (texture_lists_ready)
        return;
    growable_array_init(&texture_list, sizeof(texture_record *));
    growable_array_init(&alias_list, sizeof(texture_alias));
    animated_textures_init();
    texture_lists_ready = 1;
}

// Closes the gap while keeping creation order, on which first-match lookup depends. The ranges
// overlap, hence memmove: removing index 1 of 5 moves 3 elements down. The index must lie within
// the list.
static void remove_entry(growable_array *list, int index)
{
    char *data = (char *)list->data;
    memmove(data + (size_t)index * list->element_size, data + (size_t)(index + 1) * list->element_size,
            (size_t)(list->count - index - 1) * list->element_size);
    list->count--;
}

// The cast matters because tolower is undefined for negative char values. The loop stops at the
// shorter string's end, so "ab" against "abc" ends up comparing the terminator with 'c' and gives
// 0.
static int names_equal_ignoring_case(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return 0;
    return *a == *b;
}

// The first record (of a list of records whose name pointer sits at name_offset)
// whose name equals the name up to case, or -1.
static int find_cached(const growable_array *list, const char *name, char *const *(*name_of)(void *))
{
    for (int i = 0; i < list->count; i++) {
        void *record = *(void **)growable_array_at(list, i);
        // The accessor returns the address of the name field, which lets one search serve both
        // record types.
        const char *cached = *name_of(record);
        if (strcmp(cached, name) == 0)
            return i;
        // A differing case still counts as a hit, so the record keeps the spelling it was first
        // loaded under.
        if (names_equal_ignoring_case(cached, name)) {
            console_printf("Warning: case mismatch on '%.900s'", name);
            return i;
        }
    }
    return -1;
}

static char *const *texture_record_name(void *record)
{
    return &((texture_record *)record)->name;
}

static char *const *image_record_name(void *record)
{
    return &((image_record *)record)->name;
}

// Follows one step: the target isn't looked up again as an alias. The match is case-sensitive,
// unlike the cache lookup, and the earliest entry wins.
static const char *alias_target(const char *name)
{
    for (int i = 0; i < alias_list.count; i++) {
        texture_alias *alias = (texture_alias *)growable_array_at(&alias_list, i);
        if (strcmp(alias->alias_name, name) == 0)
            return alias->target_name ? alias->target_name : name;
    }
    return name;
}

// The returned index can be passed to texture_alias_set_target later. It stays valid until a full
// purge, since aliases aren't removed one by one; -1 means the entry couldn't be stored.
int texture_alias_add(const char *alias_name, const char *target_name)
{
    create_texture_lists();
    texture_alias alias = {intern_string(alias_name), intern_string(target_name)};
    if (!growable_array_append(&alias_list, &alias))
        return -1;
    return alias_list.count - 1;
}

void texture_alias_set_target(int index, const char *target_name)
{
    texture_alias *alias = (texture_alias *)growable_array_at(&alias_list, index);
    if (alias)
        alias->target_name = intern_string(target_name);
}

// The caller owns the stream and must close it. A missing file is reported only when debug_level
// is set.
static vfile *open_texture_file(const char *name)
{
    vfile *file = vfile_open(name, "rb");
    if (!file && debug_level)
        console_printf("Can't open texture \"%.900s\"", name);
    return file;
}

// A still image from an open stream whose token has been read: 1 with its chain.
static int read_still_image(const char *token, vfile *file, uint8_t **pixels, int *width, int *height,
                            int *depth)
{
    if (strcmp(token, "Z7") == 0 || strcmp(token, "Z6") == 0) {
        *depth = token[1] == '7' ? 4 : 3;
        // The channel count follows the token: "Z7" gives 4 and "Z6" gives 3.
        return predictive_image_read(token, file, pixels, width, height, *depth);
    }
    if (strcmp(token, "P3") == 0 || strcmp(token, "P6") == 0) {
        *depth = 3;
        return ppm_read(token, file, pixels, width, height);
    }
    // An unknown token and a failed decode both give 0, and the callers then try the same name as
    // PNG.
    return 0;
}

static void warn_if_not_power_of_two(const char *name, int width, int height)
{
    if (!is_power_of_two(width) || !is_power_of_two(height))
        console_printf("Warning: Non power of 2 texture '%.950s'", name);
}

// Takes over info_text: the record holds it until a purge, or it is freed here when no record can
// be made.
static void make_texture_record(uint32_t texture_id, uint32_t bytes, char *info_text, const char *name)
{
    size_t length = strlen(name);
    // The name is stored in the same block, directly behind the struct, so one free releases both.
    texture_record *record = (texture_record *)tracked_malloc(sizeof(texture_record) + length + 1);
    if (!record) {
        tracked_free(info_text);
        return;
    }
    record->texture_id = texture_id;
    record->generation = texture_generation;
    record->bytes = bytes;
    record->info_text = info_text;
    record->name = (char *)(record + 1);
    memcpy(record->name, name, length + 1);
    if (!growable_array_append(&texture_list, &record)) {
        tracked_free(info_text);
        tracked_free(record);
    }
}

uint32_t load_texture(const char *name)
{
    create_texture_lists();
    uint32_t bytes_at_entry = texture_memory_bytes;
    int detail = texture_detail;
    // The mark is removed before the lookup, so "!wall.png" and "wall.png" share one record, and
    // whichever is loaded first decides the detail for both.
    if (name[0] == '!') {
        name++;
        detail = 0;
    }
    name = alias_target(name);

    int hit = find_cached(&texture_list, name, texture_record_name);
    if (hit >= 0) {
        texture_record *record = *(texture_record **)growable_array_at(&texture_list, hit);
        // The first request in a new generation charges the record again, and further ones don't.
        // A 4000-byte record from generation 1 adds 4000 when first asked for in generation 2,
        // then nothing. Generation 0 records are never re-stamped here.
        if (record->generation != 0 && record->generation != texture_generation) {
            record->generation = texture_generation;
            texture_memory_bytes += record->bytes;
        }
        return record->texture_id;
    }

    vfile *file = open_texture_file(name);
    if (!file)
        return 0;
    char token[16];
    // The limit of 15 leaves room for the terminator in token. An empty file yields no token and
    // fails here, without a PNG attempt.
    if (vfile_scanf(file, "%15s", token) != 1) {
        vfile_close(file);
        return 0;
    }
    // Wrapping is chosen by the file name. "x-hrepeat.png" sets s alone, because the 'h' keeps it
    // from also matching "-repeat.".
    uint32_t flags = 0;
    if (strstr(name, "-hrepeat."))
        flags |= texture_flag_repeat_s;
    if (strstr(name, "-vrepeat."))
        flags |= texture_flag_repeat_t;
    if (strstr(name, "-repeat."))
        flags |= texture_flag_repeat_s | texture_flag_repeat_t;

    if (strcmp(token, "LINK") == 0)
        return alias_file_read(file, name);  // it closes the stream

    // Zero after the token-based readers means nothing was uploaded, and that is what sends the
    // load on to PNG.
    uint32_t texture_id = 0;
    int width = 0, height = 0, animated = 0;
    // The animated reader continues on the stream just past the token. Width and height stay 0 on
    // this path, so the flag is needed to skip the size warning.
    if (strcmp(token, "ANIM1") == 0) {
        texture_id = animated_texture_read(file, flags, name);
        animated = 1;
    } else {
        uint8_t *pixels;
        int depth;
        if (read_still_image(token, file, &pixels, &width, &height, &depth)) {
            texture_id = texture_upload_reduced(pixels, width, height, depth, detail, flags, name);
            tracked_free(pixels);
        }
    }
    vfile_close(file);

    char *info_text = NULL;
    // Also reached when a recognised format failed to decode. The PNG reader gets the name, not
    // the stream, whose start has already been consumed. Clearing animated brings the size check
    // back for the PNG's real dimensions.
    if (!texture_id) {
        uint8_t *pixels;
        int depth;
        animated = 0;
        if (!png_read_texture(name, &pixels, &width, &height, &depth, &info_text))
            return 0;
        // The info text is looked at first so that the global setting, applied after it, can
        // override it in either direction.
        uint32_t png_flags = flags;
        if (info_text && strstr(info_text, "[compress]"))
            png_flags |= texture_flag_compress;
        if (texture_compression == 0)
            png_flags &= ~(uint32_t)texture_flag_compress;
        else if (texture_compression == 2)
            png_flags |= texture_flag_compress;
        texture_id = texture_upload_reduced(pixels, width, height, depth, detail, png_flags, name);
        tracked_free(pixels);
        // The pixels are already freed here, but info_text has not yet been handed to a record, so
        // this exit must release it.
        if (!texture_id) {
            tracked_free(info_text);
            return 0;
        }
    }
    if (!animated)
        warn_if_not_power_of_two(name, width, height);
    // The size recorded is what the counter gained since entry, which is the amount a later
    // generation will charge again.
    make_texture_record(texture_id, texture_memory_bytes - bytes_at_entry, info_text, name);
    return texture_id;
}

// A still image for the CPU path, made power-of-two sized and reduced by the detail.
static int read_cpu_image(const char *name, int detail, uint8_t **pixels, int *width, int *height, int *depth)
{
    vfile *file = open_texture_file(name);
    if (!file)
        return 0;
    char token[16];
    if (vfile_scanf(file, "%15s", token) != 1) {
        vfile_close(file);
        return 0;
    }
    // LINK and ANIM1 are not handled on this path; such a token falls through to the PNG reader.
    int ok = read_still_image(token, file, pixels, width, height, depth);
    vfile_close(file);
    if (!ok) {
        char *info_text;
        if (!png_read_texture(name, pixels, width, height, depth, &info_text))
            return 0;
        tracked_free(info_text);
    }
    // Buffer and dimensions are passed by address and may be replaced, so callers must use the
    // values left afterwards, not those the decoder gave.
    image_make_power_of_two(pixels, width, height, *depth, 2147483647LL, detail);
    return 1;
}

// The returned pixels stay owned by the cache: callers must not free them or use them after a
// purge drops the record. Alias entries are not consulted here.
int load_image(const char *name, uint8_t **pixels, int *width, int *height)
{
    if (!image_list_ready) {
        growable_array_init(&image_list, sizeof(image_record *));
        image_list_ready = 1;
    }
    int detail = texture_detail;
    if (name[0] == '!') {
        name++;
        detail = 0;
    }
    int hit = find_cached(&image_list, name, image_record_name);
    if (hit >= 0) {
        image_record *record = *(image_record **)growable_array_at(&image_list, hit);
        // Re-stamping keeps the image through the next purge but charges nothing, since CPU images
        // don't count towards texture_memory_bytes.
        if (record->generation != 0 && record->generation != texture_generation)
            record->generation = texture_generation;
        *pixels = record->pixels;
        *width = record->width;
        *height = record->height;
        return 1;
    }

    uint8_t *image;
    int w, h, depth;
    if (!read_cpu_image(name, detail, &image, &w, &h, &depth))
        return 0;
    // Three-channel images are widened before caching, because callers get no depth back and are
    // promised RGBA.
    if (depth == 3) {
        uint8_t *rgba = mip_widen_to_rgba(image, w, h, 1);
        tracked_free(image);
        if (!rgba) {
            console_printf("Can't read image '%.900s': not enough memory for %dx%d", name, w, h);
            return 0;
        }
        image = rgba;
    }
    size_t length = strlen(name);
    image_record *record = (image_record *)tracked_malloc(sizeof(image_record) + length + 1);
    if (record) {
        record->width = w;
        record->height = h;
        record->depth = 4;
        record->pixels = image;
        record->generation = texture_generation;
        // Counts the top level only: 256 x 128 gives 131072 bytes.
        record->bytes = (uint32_t)w * (uint32_t)h * 4;
        record->name = (char *)(record + 1);
        memcpy(record->name, name, length + 1);
    }
    // The null test comes first, so an append is tried only with a real record.
    if (!record || !growable_array_append(&image_list, &record)) {
        // Uncached, the chain would have no owner: refuse rather than leak it.
        tracked_free(record);
        tracked_free(image);
        return 0;
    }
    *pixels = image;
    *width = w;
    *height = h;
    return 1;
}

// A linear search by id. The record still belongs to the cache, and NULL means the id has no
// record.
texture_record *texture_find_record(uint32_t texture_id)
{
    for (int i = 0; i < texture_list.count; i++) {
        texture_record *record = *(texture_record **)growable_array_at(&texture_list, i);
        if (record->texture_id == texture_id)
            return record;
    }
    return NULL;
}

const char *texture_name(uint32_t texture_id)
{
    texture_record *record = texture_find_record(texture_id);
    return record ? record->name : NULL;
}

// NULL can mean an unknown id or a texture without info text; only the PNG path supplies one.
const char *texture_info_text(uint32_t texture_id)
{
    texture_record *record = texture_find_record(texture_id);
    return record ? record->info_text : NULL;
}

// Compares addresses, not contents, so it needs the very pointer load_image returned.
const char *image_name(const uint8_t *pixels)
{
    for (int i = 0; i < image_list.count; i++) {
        image_record *record = *(image_record **)growable_array_at(&image_list, i);
        if (record->pixels == pixels)
            return record->name;
    }
    return NULL;
}

// With the current generation at 3, records of 0 and 3 stay while 1 and 2 go. A nonzero all keeps
// nothing.
static int record_is_kept(uint32_t generation, int all)
{
    return !all && (generation == 0 || generation == texture_generation);
}

void purge_textures(int all)
{
    // Walking backwards means a removal shifts only entries already visited, so none is skipped.
    for (int i = texture_list.count - 1; i >= 0; i--) {
        texture_record *record = *(texture_record **)growable_array_at(&texture_list, i);
        if (record_is_kept(record->generation, all))
            continue;
        if (debug_level)
            console_printf("deleting tid %d (%.900s)", (int)record->texture_id, record->name);
        GLuint id = record->texture_id;
        // Needs a current OpenGL context, so a full purge at exit must come before the context is
        // destroyed.
        glDeleteTextures(1, &id);
        tracked_free(record->info_text);
        tracked_free(record);
        remove_entry(&texture_list, i);
    }
    for (int i = image_list.count - 1; i >= 0; i--) {
        image_record *record = *(image_record **)growable_array_at(&image_list, i);
        if (record_is_kept(record->generation, all))
            continue;
        if (debug_level)
            console_printf("deleting image %.900s", record->name);
        tracked_free(record->pixels);
        tracked_free(record);
        remove_entry(&image_list, i);
    }
    animated_textures_purge();
    // Aliases outlive an ordinary purge and are dropped only here. Clearing the ready flags lets a
    // later load set the lists up afresh.
    if (all) {
        animated_textures_free();
        growable_array_free(&texture_list);
        growable_array_free(&alias_list);
        growable_array_free(&image_list);
        texture_lists_ready = 0;
        image_list_ready = 0;
    }
}

static int ends_with(const char *text, const char *ending)
{
    size_t length = strlen(text), ending_length = strlen(ending);
    // The length test must come first; with a shorter text the subtraction would point before its
    // start.
    return length >= ending_length && strcmp(text + length - ending_length, ending) == 0;
}

// Fills two parallel arrays in which entry i of one belongs to entry i of the other. Arrays
// already in use are emptied and refilled, so callers can pass the same pair again.
void list_textures_with_prefix(growable_array *paths, growable_array *names, const char *prefix)
{
    if (!paths->data)
        growable_array_init(paths, sizeof(const char *));
    else
        paths->count = 0;
    if (!names->data)
        growable_array_init(names, sizeof(const char *));
    else
        names->count = 0;
    const char *none = NULL;
    const char *default_name = intern_string("default");
    // Entry 0 pairs a null path with "default", so callers must expect NULL there.
    growable_array_append(paths, &none);
    growable_array_append(names, &default_name);

    const char *const *list = file_list();
    size_t prefix_length = strlen(prefix);
    for (; list && *list; list++) {
        const char *name = *list;
        const char *ending;
        if (ends_with(name, ".png") && !ends_with(name, "_norm.png") && !ends_with(name, "_spec.png"))
            ending = ".png";
        else if (ends_with(name, ".png.scram") && !ends_with(name, "_norm.png.scram") &&
                 !ends_with(name, "_spec.png.scram"))
            ending = ".png.scram";
        else
            continue;
        const char *slash = strrchr(name, '/');
        const char *base = slash ? slash + 1 : name;
        // The length test stops prefix and ending from overlapping, which would make the display
        // length below wrap around. With prefix "a.png", the file "a.png" has 5 characters where 9
        // are needed, and is skipped.
        if (strncmp(base, prefix, prefix_length) != 0 || strlen(base) < prefix_length + strlen(ending))
            continue;
        size_t length = strlen(name);
        // Two extra bytes: one for the leading '@', one for the terminator.
        char *path = (char *)xmalloc(length + 2);
        path[0] = '@';
        memcpy(path + 1, name, length + 1);
        // Cuts the six characters of ".scram". "a.png.scram" has length 11, so the terminator
        // lands at index 6 and leaves "@a.png".
        if (ends_with(path, ".scram"))
            path[length + 1 - 6] = 0;
        // The arrays keep interned pointers, which is why the temporary buffer can be freed
        // straight away.
        const char *interned_path = intern_string(path);
        tracked_free(path);

        // What is left between prefix and ending: "car_red.png" with prefix "car_" gives 11 - 4 -
        // 4 = 3, "red". It may be 0, giving an empty display name.
        size_t display_length = strlen(base) - prefix_length - strlen(ending);
        char *display = (char *)xmalloc(display_length + 1);
        memcpy(display, base + prefix_length, display_length);
        display[display_length] = 0;
        const char *interned_name = intern_string(display);
        tracked_free(display);
        growable_array_append(paths, &interned_path);
        growable_array_append(names, &interned_name);
    }
}
