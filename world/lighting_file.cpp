// The track's light. "lighting" is a keyword file, one setting a line: the key runs to
// the first blank or tab, the value is the rest of the line without its leading blanks
// and trailing white space. Every read starts from the defaults; a value that does not
// read leaves the previous value (a partial vector changes its first components), and
// an unknown key is reported once and ends the reading, keeping what came before. A
// number that is not finite (nan, inf, or too large for a float) does not read: a
// vector stops before it, and a fog or flare-element line with one is passed over.
//
// Lens flares are built from the flare_element lines that precede a flare_point (a
// flare anchored at a world point) or a flare_vector (one along a direction, like the
// sun) line, which completes the flare and appends it to the track's flare list.
// Elements after the last such line are dropped.
//
// After the lines, the view distances are clamped (the near plane to 1/1024..0.875 ft,
// the far plane to the near plane..2^20 ft) and the sun vector normalised; sky faces
// the file did not name get their default textures. Without a file the sun vector stays
// (1, 1, 1), not normalised, and there is no sky, environment texture or fog.
#include "world/lighting.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "world/loading_status.h"
#include "world/text_scan.h"
#include "world/track.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

// " [ %f %f %f ] " into as many components as were read, up to the first that is not
// finite.
static int read_vector(const char *value, float out[3])
{
    float v[3];
    int got = text_scan(value, " [ %f %f %f ] ", &v[0], &v[1], &v[2]);
    int i = 0;
    for (; i < got && i < 3 && isfinite(v[i]); i++)
        out[i] = v[i];
    return i;
}

static const char *const sky_keys[5] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};

int lighting_apply_line(const char *line)
{
    const char *p = line;
    while (*p == ' ' || *p == '\t')
        p++;
    const char *key_end = p;
    while (*key_end && *key_end != ' ' && *key_end != '\t' && *key_end != '\n' && *key_end != '\r')
        key_end++;
    if (key_end == p)
        return 1;
    char key[1024];
    size_t key_length = (size_t)(key_end - p);
    if (key_length >= sizeof key)
        key_length = sizeof key - 1;
    memcpy(key, p, key_length);
    key[key_length] = 0;
    const char *start = key_end;
    while (*start == ' ' || *start == '\t')
        start++;
    char value[1024];
    size_t length = strlen(start);
    if (length >= sizeof value)
        length = sizeof value - 1;
    memcpy(value, start, length);
    while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\t' || value[length - 1] == '\n' ||
                          value[length - 1] == '\r' || value[length - 1] == '\f' || value[length - 1] == '\v'))
        length--;
    value[length] = 0;

    if (strcmp(key, "sun_vector") == 0) {
        read_vector(value, lighting_state.sun_vector);
    } else if (strcmp(key, "sun_color") == 0) {
        read_vector(value, lighting_state.sun_color);
    } else if (strcmp(key, "ambient") == 0) {
        read_vector(value, lighting_state.ambient);
    } else if (strcmp(key, "global_ambient") == 0) {
        read_vector(value, lighting_state.global_ambient);
    } else if (strcmp(key, "sky_env") == 0) {
        track_state.environment_texture = track_load_texture(value, "lighting");
    } else if (strcmp(key, "fog") == 0) {
        float c[3], density;
        if (text_scan(value, " [ %f %f %f ] %f ", &c[0], &c[1], &c[2], &density) == 4 && text_values_finite(c, 3) &&
            isfinite(density)) {
            memcpy(lighting_state.fog_color, c, sizeof c);
            lighting_state.fog_density = density;
        }
    } else if (strcmp(key, "dynamic_lighting") == 0) {
        int v = 0;
        lighting_state.dynamic_lighting = text_scan(value, "%d", &v) == 1 && v > 0;
    } else if (strcmp(key, "near_plane") == 0) {
        text_scan(value, "%f", &lighting_state.near_plane);
    } else if (strcmp(key, "far_plane") == 0) {
        text_scan(value, "%f", &lighting_state.far_plane);
    } else if (strcmp(key, "flare_element") == 0) {
        float f[6];  // offset x, y; colour r, g, b; size
        char name[1024];
        if (lighting_flare_building.element_count < flare_max_elements &&
            text_scan(value, " [ %f %f ] [ %f %f %f ] %f %1023s", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], name) == 7 &&
            text_values_finite(f, 6)) {
            int i = lighting_flare_building.element_count++;
            lighting_flare_building.element_offsets[i][0] = f[0];
            lighting_flare_building.element_offsets[i][1] = f[1];
            lighting_flare_building.element_colors[i][0] = f[2];
            lighting_flare_building.element_colors[i][1] = f[3];
            lighting_flare_building.element_colors[i][2] = f[4];
            lighting_flare_building.element_sizes[i] = f[5];
            lighting_flare_building.element_textures[i] = track_load_texture(name, "lighting");
        }
    } else if (strcmp(key, "flare_point") == 0 || strcmp(key, "flare_vector") == 0) {
        read_vector(value, lighting_flare_building.anchor);
        lighting_flare_building.kind = strcmp(key, "flare_vector") == 0;
        if (!track_state.flares.data)
            growable_array_init(&track_state.flares, sizeof(flare));
        growable_array_append(&track_state.flares, &lighting_flare_building);
        lighting_flare_start(&lighting_flare_building);
    } else {
        int face = -1;
        for (int k = 0; k < 5; k++)
            if (strcmp(key, sky_keys[k]) == 0)
                face = k;
        if (face < 0) {
            char message[1100];
            snprintf(message, sizeof message, "Error reading lighting: Unknown identifier '%.950s'\n", key);
            console_print(message);
            return 0;
        }
        track_state.sky_textures[face] = track_load_texture(value, "lighting");
    }
    return 1;
}

// The view distances and the sun after the lines: near in 1/1024..0.875, far in
// near..2^20, and a unit sun vector. A zero or broken sun vector has no direction: the
// default sun, normalised, takes its place.
static void lighting_finish(void)
{
    float near_plane = lighting_state.near_plane;
    if (!(near_plane >= 1.0f / 1024))
        near_plane = 1.0f / 1024;
    if (near_plane > 0.875f)
        near_plane = 0.875f;
    lighting_state.near_plane = near_plane;
    float far_plane = lighting_state.far_plane;
    if (!(far_plane >= near_plane))
        far_plane = near_plane;
    else if (far_plane > 1048576.0f)
        far_plane = 1048576.0f;
    lighting_state.far_plane = far_plane;

    float *sun = lighting_state.sun_vector;
    float length = sqrtf(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    if (!(length > 0) || !isfinite(length)) {
        console_print("lighting: sun_vector has no direction, the default sun is used");
        sun[0] = sun[1] = sun[2] = 1;
        length = sqrtf(3.0f);
    }
    sun[0] /= length;
    sun[1] /= length;
    sun[2] /= length;
}

void read_lighting(const char *file_name)
{
    lighting_reset();
    vfile *file = vfile_open(file_name, "rb");
    if (!file)
        return;
    show_status_log("Loading lighting");
    char line[1024];
    while (vfile_gets(file, line, sizeof line)) {
        show_status_progress("Loading lighting");
        if (!lighting_apply_line(line))
            break;
    }
    lighting_finish();
    if (vfile_error(file))
        console_printf("Error reading %.900s: the file is damaged", file_name);
    vfile_close(file);

    static const char *const sky_defaults[5] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm"};
    for (int k = 0; k < 5; k++) {
        if (!track_state.sky_textures[k]) {
            show_status_progress("Loading lighting");
            track_state.sky_textures[k] = load_texture(sky_defaults[k]);
        }
    }
    if (!track_state.environment_texture)
        track_state.environment_texture = load_texture("@sky-env.ppm");
    show_status_done("Loading lighting");

    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, lighting_state.fog_density);
    glFogfv(GL_FOG_COLOR, lighting_state.fog_color);
}
