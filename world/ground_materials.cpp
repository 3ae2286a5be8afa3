// Ground materials. Every tile type of the tile map is a ground texture and a material:
// friction and rolling-resistance curves over speed, up to four kinds of spray, and the
// erosion parameters. "tileinfo" describes the tile types as keyword lines; a tile
// definition starts from the defaults and is committed, as the next tile type, by an
// "addtile" line. Reading never fails: a bad line is reported on the console and dropped.
// It stops at the end of the file or at the 256th tile.
//
// Friction and rolling-resistance points are kept sorted by key (speed); a key of 0
// ends a list for its readers, so points given have keys of at least 2^-20, and a tile
// without points keeps one default point at key 1.
//
// Tile descriptors relate transition tiles to the two materials they blend: a tile
// named "<a>-<b>-<4 binary digits>..." lies between tile types a and b with that corner
// pattern, "<a>-alt<digit>..." is a variant of a, anything else is plain.
#include "world/ground_materials.h"
#include "world/track.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "world/loading_status.h"
#include "world/terrain_field.h"
#include "world/text_scan.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

// Turns keyword lines into the per-tile tables of a terrain field. tileinfo_read splits each line
// into a key and a value and gathers the settings in one tile_definition; commit_tile sorts and
// checks them, copies them to the next tile index and resets the definition. Base names are
// collected on the way, because a transition tile may name tiles defined after it, so the
// descriptors are computed only after the last line. A line that is dropped leaves the settings
// gathered so far as they were.
static const float smallest_key = 9.536743e-7f;  // 2^-20

void ground_material_defaults(ground_material *material)
{
    // Fields not assigned below rely on this clear: the erosion limits come out as depth 0 with
    // outer and inner 1, then depth 1 with outer and inner 0.
    memset(material, 0, sizeof *material);
    material->erode_depth = 1;
    material->erode_lower = 50;
    material->erode_upper = 150;
    material->erode_displacement = 2;
    material->erode_radius = 4;
    material->erode_inner_depth = 0.125f;
    material->erode_inner_radius = 2;
    material->erode_min_slope = -0.5f;
    material->erode_max_slope = 0.5f;
    material->erode_off_speed = 10;
    material->erode_on_speed = 15;
    material->erode_slip_lower = 0;
    material->erode_slip_upper = 5;
    material->erode_slip_base_scale = 1;
    material->erode_slip_scale = 1.5f;
    material->erode_downhill_scale = 0;
    material->limit_depth[1] = 1;
    material->limit_outer[0] = 1;
    material->limit_inner[0] = 1;
    material->limit_count = 2;
}

void roost_type_defaults(roost_type *roost)
{
    // Kind 0 marks a slot that no "roost" line has filled; read_roost raises it to 1 or 2. The
    // colour fades not set below stay 0 from this clear, so by default only alpha fades.
    memset(roost, 0, sizeof *roost);
    roost->kind = 0;
    roost->texture = load_texture("@roost.png");
    roost->count = 10;
    roost->dig = 1;
    roost->slip_threshold = 4;
    roost->slow_angle = (float)(M_PI / 2);
    roost->fast_angle = (float)(M_PI / 16);
    roost->slow_speed = 0;
    roost->fast_speed = 64;
    roost->size = 0.25f;
    roost->grow = 4;
    roost->drag = 0.5f;
    roost->vscale = 1;
    roost->randomize = 15;
    roost->r = roost->g = roost->b = roost->a = 255;
    roost->fade_a = -2;
}

void ground_tile_load(terrain_field *field, int tile, const char *name)
{
    // Method 1 keeps the decoded pixels in memory, any other method keeps a texture handle. Both
    // branches write the texture and the image fields, so a tile that is loaded again shows
    // nothing of its former state. A failed image load leaves a null pointer with size 0 by 0.
    if (field->texture_method == 1) {
        uint8_t *pixels = NULL;
        int width = 0, height = 0;
        if (load_image(name, &pixels, &width, &height)) {
            field->tile_images[tile] = pixels;
            field->tile_image_width[tile] = width;
            field->tile_image_height[tile] = height;
        } else {
            field->tile_images[tile] = NULL;
            field->tile_image_width[tile] = field->tile_image_height[tile] = 0;
        }
        field->tile_textures[tile] = 0;
    } else {
        field->tile_textures[tile] = load_texture(name);
        field->tile_images[tile] = NULL;
        field->tile_image_width[tile] = field->tile_image_height[tile] = 0;
    }
}

// The tile being defined.
struct tile_definition {
    uint32_t texture;
    unsigned char *image;
    int image_width, image_height;
    char name[1024];
    // The key comes last in each row here, while the field keeps values and keys in separate
    // arrays; commit_tile does the split.
    float friction[tile_points_max][2];  // value, key
    int friction_count;
    float roll[tile_points_max][3];      // a, b, key
    int roll_count;
    roost_type roosts[roost_types_per_tile];
    int roost_count;
    ground_material material;
};

static void definition_reset(tile_definition *def)
{
    // The image pointer is only dropped, not freed: after a commit the field holds the same
    // pixels.
    def->texture = 0;
    def->image = NULL;
    def->image_width = def->image_height = 0;
    def->name[0] = 0;
    // Every slot starts with key 0, the end mark, and only slot 0 then gets key 1. As the counts
    // are 0, the first point given overwrites that default instead of joining it. Without any
    // point ground_friction finds keys 1, 0, ... and returns 1 at every speed.
    for (int i = 0; i < tile_points_max; i++) {
        def->friction[i][0] = 1, def->friction[i][1] = 0;
        def->roll[i][0] = 5, def->roll[i][1] = 15, def->roll[i][2] = 0;
    }
    def->friction[0][1] = 1;
    def->roll[0][2] = 1;
    def->friction_count = def->roll_count = 0;
    for (int i = 0; i < roost_types_per_tile; i++)
        roost_type_defaults(&def->roosts[i]);
    def->roost_count = 0;
    ground_material_defaults(&def->material);
    // An empty list lets the first "erode_limit" line land in slot 0; with the count of 2 from the
    // defaults it would be appended behind them. commit_tile puts the default pair back if no
    // limit was given.
    def->material.limit_count = 0;
}

static void warn(const char *text)
{
    console_print(text);
}

// The float of the material that an erosion keyword names, or null.
static float *material_field(ground_material *m, const char *key)
{
    // Each field listed must be a float, since the offset is turned into a float pointer. A new
    // erosion number needs only a row here, as tileinfo_read tries this table after its own
    // keywords.
    static const struct {
        const char *key;
        size_t offset;
    } fields[] = {
        {"erode_depth", offsetof(ground_material, erode_depth)},
        {"erode_lower", offsetof(ground_material, erode_lower)},
        {"erode_upper", offsetof(ground_material, erode_upper)},
        {"erode_displacement", offsetof(ground_material, erode_displacement)},
        {"erode_radius", offsetof(ground_material, erode_radius)},
        {"erode_inner_depth", offsetof(ground_material, erode_inner_depth)},
        {"erode_inner_radius", offsetof(ground_material, erode_inner_radius)},
        {"erode_min_slope", offsetof(ground_material, erode_min_slope)},
        {"erode_max_slope", offsetof(ground_material, erode_max_slope)},
        {"erode_off_speed", offsetof(ground_material, erode_off_speed)},
        {"erode_on_speed", offsetof(ground_material, erode_on_speed)},
        {"erode_slip_lower", offsetof(ground_material, erode_slip_lower)},
        {"erode_slip_upper", offsetof(ground_material, erode_slip_upper)},
        {"erode_slip_base_scale", offsetof(ground_material, erode_slip_base_scale)},
        {"erode_slip_scale", offsetof(ground_material, erode_slip_scale)},
        {"erode_downhill_scale", offsetof(ground_material, erode_downhill_scale)},
    };
    for (const auto &f : fields)
        if (strcmp(key, f.key) == 0)
            return (float *)((char *)m + f.offset);
    return NULL;
}

// A radius beyond the field's size would dig over the whole field and more at each
// point; the field's size is known once its heights are read.
static int radius_fits(const terrain_field *field, ground_material *m, const float *slot, float v)
{
    // The slot is recognised by its address, so it must point into this same material. Other
    // parameters pass unchecked.
    if (slot != &m->erode_radius && slot != &m->erode_inner_radius)
        return 1;
    // A field size that is not positive means the heights are not read yet, and any radius passes.
    // The comparison uses the magnitude, so a negative radius is held to the same bound.
    return !(field->field_size > 0) || fabsf(v) <= field->field_size;
}

// A number converted toward zero to 16 bits, of which the low byte is kept.
static uint8_t low_byte_of(float v)
{
    // For example 300.7 becomes 300 and then 44, and -2.5 becomes -2 and then 254.
    double t = trunc((double)v);
    // Converting a double outside int's range is undefined, so large values are reduced first.
    // 65536 is a multiple of 256, so the low byte survives the reduction.
    if (!(fabs(t) < 2147483648.0))
        t = fmod(t, 65536.0);
    // Infinity has become NaN in fmod and a NaN input is still one; both end as 0 before the
    // conversion to int.
    if (t != t)
        t = 0;
    return (uint8_t)((int)t & 0xff);
}

static void read_roost(tile_definition *def, const char *value)
{
    // The caller has checked that a slot is free. The slot already holds the defaults, so only the
    // parameters named on the line change.
    roost_type *roost = &def->roosts[def->roost_count];
    roost->kind = 1;
    static const struct {
        const char *key;
        size_t offset;
    } floats[] = {
        {"count=", offsetof(roost_type, count)},
        {"dig=", offsetof(roost_type, dig)},
        {"slip_threshold=", offsetof(roost_type, slip_threshold)},
        {"slow_angle=", offsetof(roost_type, slow_angle)},
        {"fast_angle=", offsetof(roost_type, fast_angle)},
        {"slow_speed=", offsetof(roost_type, slow_speed)},
        {"fast_speed=", offsetof(roost_type, fast_speed)},
        {"size=", offsetof(roost_type, size)},
        {"grow=", offsetof(roost_type, grow)},
        {"drag=", offsetof(roost_type, drag)},
        {"vscale=", offsetof(roost_type, vscale)},
        {"randomize=", offsetof(roost_type, randomize)},
    };
    // The fields here are single bytes and are written through low_byte_of after scaling. A fade
    // is given in 128ths: "fade_a=-256" gives -2, stored as 254, the same byte as the default of
    // -2.
    static const struct {
        const char *key;
        size_t offset;
        float scale;
    } bytes[] = {
        {"r=", offsetof(roost_type, r), 1}, {"g=", offsetof(roost_type, g), 1},
        {"b=", offsetof(roost_type, b), 1}, {"a=", offsetof(roost_type, a), 1},
        {"fade_r=", offsetof(roost_type, fade_r), 1.0f / 128}, {"fade_g=", offsetof(roost_type, fade_g), 1.0f / 128},
        {"fade_b=", offsetof(roost_type, fade_b), 1.0f / 128}, {"fade_a=", offsetof(roost_type, fade_a), 1.0f / 128},
    };
    const char *p = value;
    for (;;) {
        // The test for the terminator must come first: strchr also finds the terminating zero of
        // its set, so without it the skip would run past the end of the line.
        while (*p && strchr(" \f\n\r\t\b", *p))
            p++;
        if (!*p)
            break;
        char token[1024];
        size_t length = 0;
        int quoted = 0;
        // Quotes are dropped and only switch whether blanks end the token, so texture="wet
        // dust.png" is one token. A quote left open takes the rest of the line. Characters beyond
        // the buffer are skipped, but the token is still read to its end.
        for (; *p && (quoted || !strchr(" \f\n\r\t\b", *p)); p++) {
            if (*p == '"') {
                quoted = !quoted;
                continue;
            }
            if (length < sizeof token - 1)
                token[length++] = *p;
        }
        token[length] = 0;

        char message[128];
        if (strncmp(token, "texture=", 8) == 0) {
            roost->texture = track_load_texture(token + 8, "tileinfo");
            continue;
        }
        // Any nonzero number makes the spray kind 2. Zero or an unreadable number leaves the kind
        // as it is, without a warning.
        if (strncmp(token, "splash=", 7) == 0) {
            float splash = 0;
            if (text_scan(token + 7, "%f", &splash) == 1 && splash != 0)
                roost->kind = 2;
            continue;
        }
        int known = 0;
        for (const auto &f : floats) {
            // The '=' is part of the compared key, which keeps "r=" from matching "randomize=" and
            // "g=" from matching "grow=". Warnings print one character less to leave it out.
            size_t key_length = strlen(f.key);
            if (strncmp(token, f.key, key_length) == 0) {
                known = 1;
                float v;
                if (text_scan(token + key_length, "%f", &v) == 1) {
                    *(float *)((char *)roost + f.offset) = v;
                } else {
                    snprintf(message, sizeof message, "tileinfo warning: bad %.*s\n", (int)key_length - 1, f.key);
                    warn(message);
                }
                break;
            }
        }
        for (const auto &f : bytes) {
            size_t key_length = strlen(f.key);
            // A token taken by the float table, or by an earlier row of this one, is not looked at
            // again.
            if (known || strncmp(token, f.key, key_length) != 0)
                continue;
            known = 1;
            float v;
            if (text_scan(token + key_length, "%f", &v) == 1) {
                *((uint8_t *)roost + f.offset) = low_byte_of(v * f.scale);
            } else {
                snprintf(message, sizeof message, "tileinfo warning: bad %.*s\n", (int)key_length - 1, f.key);
                warn(message);
            }
        }
        if (!known) {
            snprintf(message, sizeof message, "tileinfo warning: unknown roost parameter '%.40s'\n", token);
            warn(message);
        }
    }
    // The slot is used up whatever the tokens were: a bare "roost" line adds a spray made entirely
    // of defaults.
    def->roost_count++;
}

// A ramp whose two ends meet has no width, and its readers divide by the width: such a
// pair is refused and both ends keep their defaults.
static void check_ramp(float *low, float *high, float low_default, float high_default, const char *low_key,
                       const char *high_key)
{
    // A falling ramp, with high below low, is accepted; only a width of zero or one that is not
    // finite is refused. A single line can cause this: "erode_on_speed 10" alone meets the default
    // off speed of 10, so the pair goes back to 10 and 15.
    float width = *high - *low;
    if (width != 0 && isfinite(width))
        return;
    char message[160];
    snprintf(message, sizeof message, "tileinfo warning: %s equals %s, defaults kept\n", high_key, low_key);
    warn(message);
    *low = low_default;
    *high = high_default;
}

// Sorts by key, ascending, and does not keep the order of equal keys. Equal keys do no harm in
// ground_friction: it steps past both at once, so the two keys it interpolates between always
// differ, and the value jumps at that speed.
static void exchange_sort(float (*points)[2], int count)
{
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            if (points[i][1] > points[j][1]) {
                float v0 = points[i][0], v1 = points[i][1];
                points[i][0] = points[j][0], points[i][1] = points[j][1];
                points[j][0] = v0, points[j][1] = v1;
            }
}

static void exchange_sort3(float (*points)[3], int count)
{
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            if (points[i][2] > points[j][2])
                for (int c = 0; c < 3; c++) {
                    float v = points[i][c];
                    points[i][c] = points[j][c];
                    points[j][c] = v;
                }
}

static void commit_tile(terrain_field *field, int t, tile_definition *def, char base_names[][1024])
{
    field->tile_textures[t] = def->texture;
    field->tile_images[t] = def->image;
    field->tile_image_width[t] = def->image_width;
    field->tile_image_height[t] = def->image_height;
    // Only the points given are sorted. The unused slots have key 0 and would move to the front,
    // where they would end the list before its first point.
    exchange_sort(def->friction, def->friction_count);
    exchange_sort3(def->roll, def->roll_count);
    for (int i = 0; i < tile_points_max; i++) {
        field->friction_value[t][i] = def->friction[i][0];
        field->friction_key[t][i] = def->friction[i][1];
        field->roll_resist[t][i][0] = def->roll[i][0];
        field->roll_resist[t][i][1] = def->roll[i][1];
        field->roll_key[t][i] = def->roll[i][2];
    }
    // All slots are copied, the unused ones too, so their kind of 0 replaces whatever the field
    // held for this tile.
    memcpy(field->roost_types[t], def->roosts, sizeof def->roosts);
    ground_material *m = &def->material;
    if (m->limit_count == 0) {
        m->limit_depth[0] = 0, m->limit_outer[0] = 1, m->limit_inner[0] = 1;
        m->limit_depth[1] = 1, m->limit_outer[1] = 0, m->limit_inner[1] = 0;
        m->limit_count = 2;
    }
    // The ramps are checked here and not line by line, because the two ends may come in either
    // order. "erode_on_speed 10" followed by "erode_off_speed 5" is equal to the default for a
    // moment but ends as a valid ramp from 5 to 10. The material must be copied to the field after
    // these checks.
    check_ramp(&m->erode_off_speed, &m->erode_on_speed, 10, 15, "erode_off_speed", "erode_on_speed");
    check_ramp(&m->erode_slip_lower, &m->erode_slip_upper, 0, 5, "erode_slip_lower", "erode_slip_upper");
    check_ramp(&m->erode_lower, &m->erode_upper, 50, 150, "erode_lower", "erode_upper");
    field->materials[t] = *m;

    // The '@' matters for names without a folder: "@dirt.png" must give "dirt.png" for a prefix
    // "dirt" to find it.
    const char *name = def->name[0] == '@' ? def->name + 1 : def->name;
    const char *slash = strrchr(name, '/');
    // The base name starts after the folder's '/': with the '/' kept, the second part of
    // a transition name ("grass" in "dirt-grass-0011.png") could never match a tile.
    snprintf(base_names[t], 1024, "%s", slash ? slash + 1 : name);
    definition_reset(def);
}

int tileinfo_read(terrain_field *field, vfile *file)
{
    // Static storage keeps these large buffers off the stack. It also carries the last call's
    // contents over, hence the reset below, and it means that two reads must not run at the same
    // time.
    static tile_definition def;
    static char base_names[tile_type_max][1024];
    definition_reset(&def);
    int committed = 0;
    char line[1024], message[1100];
    // The count is tested before a line is read, so the tile table cannot overflow. Settings after
    // the last "addtile" are gathered but reach no tile.
    while (committed < tile_type_max && vfile_gets(file, line, sizeof line)) {
        show_status_progress("Loading tileinfo");
        char *p = line;
        while (*p && strchr(" \t\r\n", *p))
            p++;
        if (!*p)
            continue;
        char *key_end = p;
        while (*key_end && !strchr(" \t\r\n", *key_end))
            key_end++;
        char *value = key_end;
        while (*value == ' ' || *value == '\t')
            value++;
        // Both terminators are written only after the value has been found: ending the key first
        // would stop the search for the value at once. The value keeps its inner and trailing
        // blanks, since only the line end is cut off.
        char *value_end = value + strcspn(value, "\r\n");
        *value_end = 0;
        *key_end = 0;
        const char *key = p;

        if (strcmp(key, "addtile") == 0) {
            commit_tile(field, committed++, &def, base_names);
        } else if (strcmp(key, "texture") == 0) {
            // The name is kept even if the picture is refused or fails to load, so the tile still
            // takes its index and its part in the descriptors.
            snprintf(def.name, sizeof def.name, "%s", value);
            if (!track_data_name(value, "tileinfo")) {
                def.image = NULL;
                def.texture = 0;
            } else if (field->texture_method == 1) {
                def.image = NULL;
                def.image_width = def.image_height = 0;
                if (!load_image(value, &def.image, &def.image_width, &def.image_height))
                    def.image = NULL;
            } else {
                def.texture = load_texture(value);
            }
        } else if (strcmp(key, "friction") == 0) {
            float v, k;
            if (def.friction_count >= tile_points_max) {
                warn("tileinfo warning: too many friction points\n");
            } else if (text_scan(value, "%f %f", &v, &k) < 2) {
                warn("tileinfo warning: bad friction parameters\n");
            } else if (!text_value_usable(v) || !text_value_usable(k)) {
                warn("tileinfo warning: bad friction\n");
            } else {
                // The line gives the value first, then the speed. A negative value becomes 0. A
                // speed of 0 or less is raised to the smallest key, because a stored 0 would hide
                // this point and those after it.
                def.friction[def.friction_count][0] = v > 0 ? v : 0;
                def.friction[def.friction_count][1] = k > smallest_key ? k : smallest_key;
                def.friction_count++;
            }
        } else if (strcmp(key, "roll_resist") == 0) {
            float a, b, k;
            if (def.roll_count >= tile_points_max) {
                warn("tileinfo warning: too many roll_resist points\n");
            } else if (text_scan(value, "%f %f %f", &a, &b, &k) < 3) {
                warn("tileinfo warning: bad roll_resist parameters\n");
            } else if (!text_value_usable(a) || !text_value_usable(b) || !text_value_usable(k)) {
                warn("tileinfo warning: bad roll_resist\n");
            } else {
                // Keeps 0 <= a <= b: "roll_resist 20 10 5" is stored as 20, 20 at speed 5.
                // wheel_terrain_contact blends from a to b as the tyre is pressed in, so the
                // resistance does not drop with depth.
                a = a > 0 ? a : 0;
                def.roll[def.roll_count][0] = a;
                def.roll[def.roll_count][1] = b > a ? b : a;
                def.roll[def.roll_count][2] = k > smallest_key ? k : smallest_key;
                def.roll_count++;
            }
        } else if (strcmp(key, "roost") == 0) {
            if (def.roost_count >= roost_types_per_tile)
                warn("tileinfo warning: too many roost types\n");
            else
                read_roost(&def, value);
        } else if (strcmp(key, "erode_limit") == 0) {
            ground_material *m = &def.material;
            float depth, outer, inner;
            if (m->limit_count >= erode_limit_max) {
                warn("tileinfo warning: too many erode limits\n");
            } else if (text_scan(value, "%f %f %f", &depth, &outer, &inner) < 3 || !text_value_usable(depth) ||
                       !text_value_usable(outer) || !text_value_usable(inner)) {
                warn("tileinfo warning: bad erode_limit\n");
            } else if (m->limit_count > 0 && !(depth > m->limit_depth[m->limit_count - 1])) {
                warn("tileinfo warning: erode_limit depth <= prev depth\n");
            } else {
                m->limit_depth[m->limit_count] = depth;
                m->limit_outer[m->limit_count] = outer;
                m->limit_inner[m->limit_count] = inner;
                m->limit_count++;
            }
        } else if (float *slot = material_field(&def.material, key)) {
            float v;
            if (text_scan(value, "%f", &v) == 1 && text_value_usable(v) && radius_fits(field, &def.material, slot, v)) {
                *slot = v;
            } else {
                snprintf(message, sizeof message, "tileinfo warning: bad %s\n", key);
                warn(message);
            }
        } else {
            snprintf(message, sizeof message, "tileinfo warning: Unknown identifier '%.950s'\n", key);
            warn(message);
        }
    }
    // Must be set before the descriptors are computed, which take the number of tiles from the
    // field.
    field->tile_count = committed;
    const char *names[tile_type_max];
    for (int t = 0; t < committed; t++)
        names[t] = base_names[t];
    tile_descriptors_compute(field, names);
    return 1;
}

static int find_base(const char *prefix, size_t length, const char *const *names, int count)
{
    // The '.' must follow the prefix directly: "dirt" finds "dirt.png" but not "dirty.png" or
    // "dirt-alt1.png". If several tiles share a base name, the first one wins.
    for (int t = 0; t < count; t++)
        if (names[t] && strncmp(names[t], prefix, length) == 0 && names[t][length] == '.')
            return t;
    return -1;
}

int32_t tile_descriptor(const char *name, const char *const *names, int count)
{
    // Packs a, b and the corner bits as a * 65536 + b * 256 + corners. With dirt as tile 1 and
    // grass as tile 2, "dirt-grass-0011.png" gives 65536 + 512 + 3 = 66051. Tile indices are not
    // negative, so -1 is free to mean a plain tile.
    const char *first = strchr(name, '-');
    if (!first)
        return -1;
    int a = find_base(name, (size_t)(first - name), names, count);
    if (a < 0)
        return -1;
    const char *rest = first + 1;
    // Tested before the search for b, which would find no tile called "alt2" and report the
    // variant as plain. The variant blends a with itself and its digit is not stored.
    if (strncmp(rest, "alt", 3) == 0 && rest[3] >= '0' && rest[3] <= '9')
        return a * 65536 + a * 256;
    const char *second = strchr(rest, '-');
    // Without a second '-' the rest still includes its extension, so "dirt-grass.png" looks for a
    // tile starting with "grass.png." and normally ends up plain.
    size_t q_length = second ? (size_t)(second - rest) : strlen(rest);
    int b = find_base(rest, q_length, names, count);
    if (b < 0)
        return -1;
    int corners = 0;
    // The first digit becomes the highest of the four bits. Any other character, the end of the
    // name included, stops the loop before it can read further, and the digits seen so far are
    // discarded: "dirt-grass-01.png" gets corners 0.
    for (int k = 0; k < 4; k++) {
        char c = second ? second[1 + k] : 0;
        if (c != '0' && c != '1')
            return a * 65536 + b * 256;
        corners = corners * 2 + (c - '0');
    }
    return a * 65536 + b * 256 + corners;
}

void tile_descriptors_compute(terrain_field *field, const char *const *base_names)
{
    for (int t = 0; t < field->tile_count; t++) {
        // An empty or missing name is treated as plain.
        int32_t d = base_names[t] && base_names[t][0] ? tile_descriptor(base_names[t], base_names, field->tile_count)
                                                      : -1;
        // A plain tile blends with itself and has no corner bits: tile 3 gets 3 * 65536 + 3 * 256
        // = 197376. A variant of tile 3 gets the same number.
        field->tile_descriptors[t] = d == -1 ? (uint32_t)(t * 65536 + t * 256) : (uint32_t)d;
    }
}
