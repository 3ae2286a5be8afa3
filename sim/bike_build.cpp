// Making a bike. create_bike finds the catalogue entry (or a fallback), copies it into a
// new record, then in order: instances the collision shapes, loads the four textures and
// the part models of their groups (graphics, wheels, gear, helmet), falls back per group
// to the catalogue's texture, paints the number plate in the colours the graphics
// texture's info text names, finds the normal and specular maps, creates the seven
// bodies with their masses and the six joints with their feedback records, and fills
// the default setup. Every joint's zero position is the design pose, because anchors
// and axes are set while the bodies stand in it.
//
// Texture names may come from demos and other riders, so only "@" game-data names
// with no ".." part are opened; any other is replaced by the catalogue's own. Making and
// freeing need no OpenGL context: without one, texture ids are 0 and no plate is made.
// Models and textures stay in their caches when a bike is freed; the plate is the
// bike's own, and its texture memory is given back exactly as it was charged.
#include "sim/bike_build.h"

#include "sim/bike_control.h"
#include "sim/body_math.h"

#include "assets/model_cache.h"
#include "assets/shaders.h"
#include "assets/texture_manager.h"
#include "assets/texture_upload.h"
#include "core/alloc.h"
#include "core/vfile.h"
#include "core/console.h"
#include "world/collision_shapes.h"
#include "world/physics_world.h"
#include "world/terrain_field.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

// Builds a bike_record from a catalogue entry and takes it apart again. The record's own copy of
// the entry feeds the later steps: part names, design positions, masses and joint axes are read
// from it, so it must be filled first. Texture names steer two searches, for part models and for
// surface maps, through the variant written in the name. bike_reset_bodies ends the making but can
// also be called later, to return a used bike to its start without touching its setup or looks.
// The state shared beyond the record is physics_world and the count in texture_memory_bytes.
enum { plate_side = 128 };

static const bike_catalogue_entry *choose_definition(const char *model_name)
{
    const bike_catalogue_entry *entry = find_bike_definition(model_name);
    if (entry)
        return entry;
    // The fallback keeps roughly to the kind of bike asked for: a name containing "125" takes the
    // first entry whose name contains "125", while other names, null included, look for "250f". If
    // no entry matches, the first of the list stays chosen. The list ends at a null pointer.
    const char *needle = model_name && strstr(model_name, "125") ? "125" : "250f";
    entry = bike_catalogue[0];
    for (int i = 0; bike_catalogue[i]; i++)
        if (strstr(bike_catalogue[i]->model_name, needle)) {
            entry = bike_catalogue[i];
            break;
        }
    console_printf("bike info for '%.20s' not found using '%.20s' instead\n", model_name ? model_name : "",
                   entry->model_name);
    return entry;
}

// A texture name from outside, or the catalogue's when it is not a game-data name.
static const char *accepted_texture_name(const char *name, const char *catalogue_name, const char *model_name)
{
    if (!name)
        return catalogue_name;
    // A null name falls back quietly above, since it means no choice was made; a refused one is
    // logged so that the change of look can be explained.
    if (!game_data_name_acceptable(name)) {
        console_printf("Refused file name '%.200s' for bike '%.20s': only game-data names are read\n", name,
                       model_name);
        return catalogue_name;
    }
    return name;
}

static const char *after_last_slash(const char *name)
{
    const char *slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

// The variant "-x" of "...-x-n.ext" (its start and length), or 0.
static int texture_variant(const char *texture_name, const char **start, size_t *length)
{
    // Dashes in folder names must not count, so the search starts after the last slash. For
    // "@g/race-red-2.png" the variant is "-red": its leading dash is kept, the second is not. With
    // a single dash there is no variant. The result points into the name and is not terminated.
    const char *first = strchr(after_last_slash(texture_name), '-');
    if (!first)
        return 0;
    const char *second = strchr(first + 1, '-');
    if (!second)
        return 0;
    *start = first;
    *length = (size_t)(second - first);
    return 1;
}

// How much of the name is its stem: up to the first '-' after the last '/', else up to
// the last '.'; 0 when neither.
static int variant_stem_length(const char *name, size_t *length)
{
    const char *dash = strchr(after_last_slash(name), '-');
    if (dash) {
        *length = (size_t)(dash - name);
        return 1;
    }
    // A dot followed by a slash belongs to a folder name, so a file without an extension has no
    // stem. "@m/frame.qb" gives "@m/frame", 8 characters.
    const char *dot = strrchr(name, '.');
    if (!dot || strchr(dot, '/'))
        return 0;
    *length = (size_t)(dot - name);
    return 1;
}

// Joins three pieces into a new string that the caller must release with tracked_free. The first
// two are taken by length, so they may be slices of longer names; the terminator comes from the
// third.
static char *joined(const char *a, size_t a_length, const char *b, size_t b_length, const char *c)
{
    size_t c_length = strlen(c);
    char *text = (char *)xmalloc(a_length + b_length + c_length + 1);
    memcpy(text, a, a_length);
    memcpy(text + a_length, b, b_length);
    memcpy(text + a_length + b_length, c, c_length + 1);
    return text;
}

// Puts the texture's variant behind the stem of another name: "@m/frame.qb" with the texture
// "@g/race-red-2.png" and ".qb" gives "@m/frame-red.qb". Null means that a name is missing, has no
// stem or carries no variant; otherwise the caller frees the result.
char *alternate_part_name(const char *name, const char *texture_name, const char *extension)
{
    size_t stem_length, variant_length;
    const char *variant;
    if (!name || !texture_name || !variant_stem_length(name, &stem_length) ||
        !texture_variant(texture_name, &variant, &variant_length))
        return NULL;
    return joined(name, stem_length, variant, variant_length, extension);
}

// Loads the plain model when the texture names no variant. With a variant it tries the model's
// folder, then the texture's folder, and does not go back to the plain model: null tells
// load_appearance that texture and model do not go together. With warn 0 a missing part is silent.
model_mesh *load_part_model(const char *model_name, const char *texture_name, int warn)
{
    if (!model_name)
        return NULL;
    char *a = texture_name ? alternate_part_name(model_name, texture_name, ".qb") : NULL;
    if (!a) {
        model_mesh *model = load_model(model_name);
        if (!model && warn)
            console_printf("Warning: Can't load %.900s\n", model_name);
        return model;
    }
    model_mesh *model = load_model(a);
    if (!model) {
        const char *slash = strrchr(texture_name, '/');
        if (slash) {
            // The texture's folder is put in front of the bare file name, so "@m/frame-red.qb"
            // becomes "@g/frame-red.qb". A name without a slash loses its "@" here, because the
            // folder part already brings one.
            const char *a_slash = strrchr(a, '/');
            const char *last = a_slash ? a_slash + 1 : (a[0] == '@' ? a + 1 : a);
            char *b = joined(texture_name, (size_t)(slash + 1 - texture_name), last, strlen(last), "");
            model = load_model(b);
            if (!model && warn)
                console_printf("Warning: Can't load %.450s or %.450s\n", a, b);
            tracked_free(b);
        } else if (warn)
            console_printf("Warning: Can't load %.900s\n", a);
    }
    tracked_free(a);
    return model;
}

// The first of stem + kind + ".seq", ".png", ".ppm" that loads, for a map still missing.
static void find_map(uint32_t *map, const char *stem, size_t stem_length, const char *variant, size_t variant_length,
                     const char *kind)
{
    static const char *const extensions[] = {".seq", ".png", ".ppm"};
    for (const char *extension : extensions) {
        // A map found earlier, by a previous extension or a previous call, ends the search, so the
        // order of the calls is the order of preference.
        if (*map)
            return;
        char suffix[16];
        snprintf(suffix, sizeof suffix, "%s%s", kind, extension);
        char *name = joined(stem, stem_length, variant, variant_length, suffix);
        *map = load_texture(name);
        tracked_free(name);
    }
}

static void find_maps(uint32_t *normal_map, uint32_t *specular_map, const char *stem, size_t stem_length,
                      const char *variant, size_t variant_length)
{
    find_map(normal_map, stem, stem_length, variant, variant_length, "_norm");
    find_map(specular_map, stem, stem_length, variant, variant_length, "_spec");
}

// Looks for the normal and the specular map independently, from the most specific name to the
// least. For "@g/race-red-2.png" with the default "@c/stock.png" the normal map is sought as
// "@g/race-red-2_norm", "@g/race-red_norm" and "@c/stock-red_norm", with three extensions for
// each. A map that is not found stays 0, as do both when shaders are off.
void load_part_maps(uint32_t *normal_map, uint32_t *specular_map, const char *texture_name,
                    const char *default_texture_name)
{
    *normal_map = *specular_map = 0;
    if (!use_shaders || !texture_name)
        return;
    const char *dot = strrchr(texture_name, '.');
    if (dot)
        find_maps(normal_map, specular_map, texture_name, (size_t)(dot - texture_name), "", 0);
    const char *variant;
    size_t variant_length, stem_length;
    if (!texture_variant(texture_name, &variant, &variant_length))
        return;
    if (variant_stem_length(texture_name, &stem_length))
        find_maps(normal_map, specular_map, texture_name, stem_length, variant, variant_length);
    if (default_texture_name && variant_stem_length(default_texture_name, &stem_length))
        find_maps(normal_map, specular_map, default_texture_name, stem_length, variant, variant_length);
}

// "[numberbackground:" and the like followed by three numbers, as bytes; 0 leaves out.
static void read_plate_colour(const char *info, const char *marker, uint8_t out[3])
{
    // The caller's default colour stays in out unless three finite numbers follow the marker; a
    // partly readable colour changes nothing.
    const char *found = info ? strstr(info, marker) : NULL;
    float value[3];
    if (!found || sscanf(found + strlen(marker), "%f,%f,%f", &value[0], &value[1], &value[2]) != 3)
        return;
    // sscanf accepts "nan" as a number, and a NaN would pass the clamp below, where converting it
    // to a byte is undefined.
    for (float v : value)
        if (!isfinite(v))
            return;
    for (int c = 0; c < 3; c++) {
        // The numbers are fractions of full brightness, clamped and then cut off, not rounded:
        // "1,0.5,0" gives the bytes 255, 127 and 0.
        float v = value[c] < 0 ? 0 : value[c] > 1 ? 1 : value[c];
        out[c] = (uint8_t)(v * 255);
    }
}

static int gl_context_current(void) { return SDL_GL_GetCurrentContext() != NULL; }

// Must run after the graphics texture is final, because the colours come from that texture's info
// text. Without such text the plate is black on white.
static void paint_plate(bike_record *bike)
{
    uint8_t background[3] = {255, 255, 255}, foreground[3] = {0, 0, 0};
    const char *info = bike->graphics_texture ? texture_info_text(bike->graphics_texture) : NULL;
    read_plate_colour(info, "[numberbackground:", background);
    read_plate_colour(info, "[numberforeground:", foreground);
    if (!gl_context_current())
        return;
    // The cost of the plate is measured as the growth of the shared count across the call, and
    // stored so that destroy_bike can take off the same amount.
    uint32_t before = texture_memory_bytes;
    bike->plate_texture = text_texture_create(bike->number, plate_side, plate_side, background, foreground);
    bike->plate_bytes = bike->plate_texture ? texture_memory_bytes - before : 0;
}

// The appearance names chosen for a bike: what the caller asked for, or the catalogue's.
struct part_names {
    // Borrowed pointers, not copies. load_appearance overwrites a member when its group falls
    // back, so the map search afterwards follows the texture really in use.
    const char *graphics, *wheels, *gear, *helmet;
};

static void load_graphics_group(bike_record *bike, const char *texture)
{
    const bike_catalogue_entry *def = &bike->definition;
    bike->frame_model = load_part_model(def->frame_model, texture, 1);
    bike->side_plates_model = load_part_model(def->side_plates_model, texture, 1);
    bike->fork_upper_model = load_part_model(def->fork_upper_model, texture, 1);
    bike->front_plate_model = load_part_model(def->front_plate_model, texture, 1);
    bike->fork_lower_model = load_part_model(def->fork_lower_model, texture, 1);
    bike->swingarm_model = load_part_model(def->swingarm_model, texture, 1);
}

static void load_wheels_group(bike_record *bike, const char *texture)
{
    bike->front_wheel_model = load_part_model(bike->definition.front_wheel_model, texture, 1);
    bike->rear_wheel_model = load_part_model(bike->definition.rear_wheel_model, texture, 1);
}

// The rider plate and the first-person body load without a warning, and load_appearance does not
// test them: a missing one neither is reported nor triggers the fallback.
static void load_gear_group(bike_record *bike, const char *texture)
{
    bike->rider_plate_model = load_part_model(bike->definition.rider_plate_model, texture, 0);
    bike->rider_body_model = load_part_model(bike->definition.rider_body_model, texture, 1);
    bike->rider_body_fp_model = load_part_model(bike->definition.rider_body_first_person_model, texture, 0);
}

static void load_helmet_group(bike_record *bike, const char *texture)
{
    bike->head_model = load_part_model(bike->definition.rider_head_model, texture, 1);
}

static uint32_t texture_or_none(const char *name) { return name ? load_texture(name) : 0; }

// Works in two passes: first with the names asked for, then again for a group whose texture or key
// model is missing. The plate and the maps come last because they depend on which names won.
static void load_appearance(bike_record *bike, part_names names)
{
    const bike_catalogue_entry *def = &bike->definition;
    bike->frame_shape = def->frame_shape ? instance_shape(def->frame_shape) : NULL;
    bike->fork_upper_shape = def->fork_upper_shape ? instance_shape(def->fork_upper_shape) : NULL;
    bike->fork_lower_shape = def->fork_lower_shape ? instance_shape(def->fork_lower_shape) : NULL;
    bike->swingarm_shape = def->swingarm_shape ? instance_shape(def->swingarm_shape) : NULL;
    bike->rider_shape = def->rider_shape ? instance_shape(def->rider_shape) : NULL;
    bike->front_wheel_shape = def->front_wheel_shape ? instance_shape(def->front_wheel_shape) : NULL;
    bike->rear_wheel_shape = def->rear_wheel_shape ? instance_shape(def->rear_wheel_shape) : NULL;

    bike->graphics_texture = texture_or_none(names.graphics);
    bike->wheels_texture = texture_or_none(names.wheels);
    bike->gear_texture = texture_or_none(names.gear);
    bike->helmet_texture = texture_or_none(names.helmet);
    load_graphics_group(bike, names.graphics);
    load_wheels_group(bike, names.wheels);
    load_gear_group(bike, names.gear);
    load_helmet_group(bike, names.helmet);

    // Texture and models are replaced together, since the model names depend on the texture's
    // variant. The frame alone stands for the six graphics models; another missing one just stays
    // null. The second attempt is not checked, so a group can still end up without a texture or
    // model.
    if (!bike->graphics_texture || !bike->frame_model) {
        names.graphics = def->graphics_texture;
        bike->graphics_texture = texture_or_none(names.graphics);
        load_graphics_group(bike, names.graphics);
    }
    if (!bike->wheels_texture || !bike->front_wheel_model || !bike->rear_wheel_model) {
        names.wheels = def->wheels_texture;
        bike->wheels_texture = texture_or_none(names.wheels);
        load_wheels_group(bike, names.wheels);
    }
    if (!bike->gear_texture || !bike->rider_body_model) {
        names.gear = def->gear_texture;
        bike->gear_texture = texture_or_none(names.gear);
        load_gear_group(bike, names.gear);
    }
    if (!bike->helmet_texture || !bike->head_model) {
        names.helmet = def->helmet_texture;
        bike->helmet_texture = texture_or_none(names.helmet);
        load_helmet_group(bike, names.helmet);
    }

    paint_plate(bike);

    load_part_maps(&bike->graphics_normal_map, &bike->graphics_specular_map, names.graphics, def->graphics_texture);
    load_part_maps(&bike->wheels_normal_map, &bike->wheels_specular_map, names.wheels, def->wheels_texture);
    load_part_maps(&bike->gear_normal_map, &bike->gear_specular_map, names.gear, def->gear_texture);
    load_part_maps(&bike->helmet_normal_map, &bike->helmet_specular_map, names.helmet, def->helmet_texture);
}

// Builds the wheel from a hub sphere at the centre and 16 small spheres in a ring, which gives it
// the inertia of a tyre whose mass sits far from the axle. The ring lies in the y-z plane because
// the axle runs along x, and its symmetry keeps the centre of mass at the body's origin, as ODE
// requires.
void set_wheel_mass(dBodyID body, const float wheel[8])
{
    const float ring_radius = wheel[3], tyre_radius = wheel[4], tyre_mass = wheel[5];
    const float hub_radius = wheel[6], hub_mass = wheel[7];
    dMass total, part;
    dMassSetSphereTotal(&total, hub_mass, hub_radius);
    for (int i = 0; i < 16; i++) {
        // Steps of pi/8 close the circle in 16: sphere 4 stands at a quarter turn, at (0, 0,
        // ring_radius), and sphere 8 opposite sphere 0.
        double angle = i * M_PI / 8;
        dMassSetSphereTotal(&part, tyre_mass / 16.0, tyre_radius);
        dMassTranslate(&part, 0, ring_radius * cos(angle), ring_radius * sin(angle));
        dMassAdd(&total, &part);
    }
    dBodySetMass(body, &total);
}

static void set_fork_mass(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    dMass total, leg;
    dMassSetZero(&total);
    for (int side = -1; side <= 1; side += 2) {
        // Direction 2 is the y axis. The two legs share fork_mass, half each, and stand half the
        // leg spacing to either side.
        dMassSetCylinderTotal(&leg, def->fork_mass / 2.0, 2, def->fork_leg_spacing / 8.0,
                              2.0 / 3.0 * def->fork_leg_length);
        dMassTranslate(&leg, side * def->fork_leg_spacing / 2.0, 0, 0);
        dMassAdd(&total, &leg);
    }
    float dy = def->lower_fork_centre[1] - def->steering_centre[1];
    float dz = def->lower_fork_centre[2] - def->steering_centre[2];
    // The legs were built upright; turning the y axis about x by atan(dz / dy) lays them along the
    // line between the two fork centres.
    float angle = atanf(dz / dy);
    dMatrix3 rotation;
    dRFromAxisAndAngle(rotation, 1, 0, 0, angle);
    dMassRotate(&total, rotation);
    // Both bodies receive the full fork_mass, so it enters the bike's total twice.
    dBodySetMass(bike->bodies[bike_steering], &total);
    dBodySetMass(bike->bodies[bike_lower_fork], &total);
}

// Models the swingarm as two square bars as long as the distance from pivot to rear axle, half a
// frame width to either side. Unlike fork_mass, swingarm_arm_mass is the mass of one bar, so the
// body weighs twice that.
static void set_swingarm_mass(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    float dy = def->rear_wheel_centre[1] - def->pivot_point[1];
    float dz = def->rear_wheel_centre[2] - def->pivot_point[2];
    float dx = def->rear_wheel_centre[0] - def->pivot_point[0];
    double length = sqrt((double)dx * dx + (double)dy * dy + (double)dz * dz);
    double side = def->frame_size[0] / 4.0;
    dMass total, arm;
    dMassSetZero(&total);
    for (int s = -1; s <= 1; s += 2) {
        dMassSetBoxTotal(&arm, def->swingarm_arm_mass, side, side, length);
        dMassTranslate(&arm, s * def->frame_size[0] / 2.0, 0, 0);
        dMassAdd(&total, &arm);
    }
    dMatrix3 rotation;
    // The bars were built along z, and this turn brings z onto the slope from pivot to wheel. The
    // minus sign is needed because a positive turn about x tips the z axis downward.
    dRFromAxisAndAngle(rotation, 1, 0, 0, -atan(dy / dz));
    dMassRotate(&total, rotation);
    dBodySetMass(bike->bodies[bike_swingarm], &total);
}

static void set_masses(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    dMass mass;
    // The rider's mass is divided between two bodies: with a rider of 150, the frame carries 100
    // and the rider body 50.
    dMassSetBoxTotal(&mass, def->frame_mass + 2.0 / 3.0 * def->rider_mass, def->frame_size[0], def->frame_size[1],
                     def->frame_size[2]);
    dBodySetMass(bike->bodies[bike_frame], &mass);
    dMassSetSphereTotal(&mass, def->rider_mass / 3.0, 1);
    dBodySetMass(bike->bodies[bike_rider], &mass);
    set_wheel_mass(bike->bodies[bike_front_wheel], def->front_wheel);
    set_wheel_mass(bike->bodies[bike_rear_wheel], def->rear_wheel);
    set_fork_mass(bike);
    set_swingarm_mass(bike);
}

// Design positions of the bodies, in record order.
static const float *design_position(const bike_record *bike, int body)
{
    const bike_catalogue_entry *def = &bike->definition;
    switch (body) {
    case bike_frame: return def->frame_centre;
    case bike_front_wheel: return def->front_wheel_centre;
    case bike_rear_wheel: return def->rear_wheel_centre;
    case bike_steering: return def->steering_centre;
    case bike_lower_fork: return def->lower_fork_centre;
    case bike_swingarm: return def->swingarm_centre;
    default: return def->rider_centre;
    }
}

// ODE converts the anchor and axes into the bodies' own coordinates when they are set, so both
// bodies must be attached and in their design pose before this call. Create and reset both need
// it, since attaching again does not bring the old frame back.
static void set_rider_joint_frame(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    dJointID joint = bike->joints[bike_rider_joint];
    // The anchor is at the rider's height but 50 units behind, so a small turn about the x axis
    // moves the rider almost straight up and down.
    dJointSetHinge2Anchor(joint, 0, def->rider_centre[1], -50);
    const dReal axis1[3] = {0, 1, 1}, axis2[3] = {1, 0, 0};
    dJointSetHinge2Axes(joint, axis1, axis2);
    // Equal stops at 0 lock the turn about the first axis; the second, along x, stays free.
    dJointSetHinge2Param(joint, dParamLoStop, 0);
    dJointSetHinge2Param(joint, dParamHiStop, 0);
}

static void create_joints(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    dBodyID *b = bike->bodies;
    dJointID *j = bike->joints;
    float steering_axis[3];
    // Points from the lower fork up to the steering body. The steering hinge and the fork slider
    // share this axis, so the fork slides along the line it is steered about.
    for (int i = 0; i < 3; i++)
        steering_axis[i] = def->steering_centre[i] - def->lower_fork_centre[i];

    j[bike_front_axle] = dJointCreateHinge(physics_world, 0);
    dJointAttach(j[bike_front_axle], b[bike_lower_fork], b[bike_front_wheel]);
    dJointSetHingeAnchor(j[bike_front_axle], def->front_wheel_centre[0], def->front_wheel_centre[1],
                         def->front_wheel_centre[2]);
    dJointSetHingeAxis(j[bike_front_axle], 1, 0, 0);

    j[bike_rear_axle] = dJointCreateHinge(physics_world, 0);
    dJointAttach(j[bike_rear_axle], b[bike_swingarm], b[bike_rear_wheel]);
    dJointSetHingeAnchor(j[bike_rear_axle], def->rear_wheel_centre[0], def->rear_wheel_centre[1],
                         def->rear_wheel_centre[2]);
    dJointSetHingeAxis(j[bike_rear_axle], 1, 0, 0);

    j[bike_steering_hinge] = dJointCreateHinge(physics_world, 0);
    dJointAttach(j[bike_steering_hinge], b[bike_steering], b[bike_frame]);
    dJointSetHingeAnchor(j[bike_steering_hinge], def->steering_centre[0], def->steering_centre[1],
                         def->steering_centre[2]);
    dJointSetHingeAxis(j[bike_steering_hinge], steering_axis[0], steering_axis[1], steering_axis[2]);
    // An eighth of a turn to either side.
    dJointSetHingeParam(j[bike_steering_hinge], dParamLoStop, -M_PI / 4);
    dJointSetHingeParam(j[bike_steering_hinge], dParamHiStop, M_PI / 4);

    j[bike_fork_slider] = dJointCreateSlider(physics_world, 0);
    dJointAttach(j[bike_fork_slider], b[bike_steering], b[bike_lower_fork]);
    dJointSetSliderAxis(j[bike_fork_slider], steering_axis[0], steering_axis[1], steering_axis[2]);
    dJointSetSliderParam(j[bike_fork_slider], dParamBounce, 0);
    // The slider's position falls as the steering body sinks toward the lower fork. The design
    // pose is thus the fully extended fork, at 0, and full compression is at -fork_travel.
    dJointSetSliderParam(j[bike_fork_slider], dParamLoStop, -def->fork_travel);
    dJointSetSliderParam(j[bike_fork_slider], dParamHiStop, 0);

    j[bike_swingarm_pivot] = dJointCreateHinge(physics_world, 0);
    dJointAttach(j[bike_swingarm_pivot], b[bike_swingarm], b[bike_frame]);
    dJointSetHingeAnchor(j[bike_swingarm_pivot], def->pivot_point[0], def->pivot_point[1], def->pivot_point[2]);
    dJointSetHingeAxis(j[bike_swingarm_pivot], 1, 0, 0);
    dJointSetHingeParam(j[bike_swingarm_pivot], dParamBounce, 0);
    // As with the fork, the design pose is one end of the range: the angle runs from
    // -swingarm_travel to 0.
    dJointSetHingeParam(j[bike_swingarm_pivot], dParamLoStop, -def->swingarm_travel);
    dJointSetHingeParam(j[bike_swingarm_pivot], dParamHiStop, 0);

    j[bike_rider_joint] = dJointCreateHinge2(physics_world, 0);
    dJointAttach(j[bike_rider_joint], b[bike_rider], b[bike_frame]);
    set_rider_joint_frame(bike);

    // ODE keeps the pointer and writes the joint's forces there in later steps, so the record must
    // stay at its address for as long as the joints exist. joint_drift_correction reads these
    // records.
    for (int i = 0; i < bike_joint_count; i++)
        dJointSetFeedback(j[i], &bike->joint_feedback[i]);
}

static void init_array(growable_array *array, int element_size)
{
    if (!growable_array_init(array, element_size)) {
        fatal_out_of_memory();  // a bike without its lists cannot run
    }
}

// Fills the setup from the copied definition and fixed values. Since bike_reset_bodies does not
// call it, changes made to the setup afterwards survive a reset.
void bike_default_setup(bike_record *bike)
{
    const bike_catalogue_entry *def = &bike->definition;
    float rear = floorf(def->rear_sprocket_teeth), front = floorf(def->front_sprocket_teeth);
    // Teeth are whole and at least 3 on both sprockets, which also rules out a division by zero:
    // 48.7 and 13.2 give 48 / 13, about 3.69, and a front value of 0 counts as 3.
    bike->final_ratio = (rear < 3 ? 3 : rear) / (front < 3 ? 3 : front);
    bike_set_fork(bike, 1, 0, 1, 0, 0.5f, 0.5f, 0);
    bike->shock_compression = 2 * def->shock_high_compression;
    bike->shock_slow_compression = 0;
    bike->shock_rebound = 2 * def->shock_high_rebound;
    bike->shock_slow_rebound = def->shock_low_rebound;
    // The middle of the allowed range: limits of 10 and 30 give 20. The preload follows the same
    // rule.
    bike->shock_spring_rate = def->shock_spring_min + 0.5f * (def->shock_spring_max - def->shock_spring_min);
    bike->shock_preload = def->shock_preload_min + 0.5f * (def->shock_preload_max - def->shock_preload_min);
    bike->rider_yspring = 0.5f, bike->rider_ydamping = 0.75f;
    bike->rider_zspring = 0.5f, bike->rider_zdamping = 0.75f;
    bike->roll_damping = 60, bike->leveling = 20, bike->roll_limit_factor = 10;
    bike->roll_limit_angle = 0.7853982f;
    bike->steering_damping = 45, bike->steering_strength = 75, bike->max_steering_force = 400;
    bike->direct_steering = 1, bike->slow_damping_speed = 0, bike->slow_damping_factor = 1;
    bike->land_damping_falloff = 0.25f, bike->land_damping_factor = 2, bike->auto_clutch_rpms = 5000;
    // max_dab_speed is in ft/s. bike_dab_assist compares squares, so at the default of 30 an
    // unprotected bike gets no dab once its squared speed passes 900.
    bike->brake_torque = 250, bike->rear_brake_torque = 250, bike->max_dab_speed = 30;
    bike->full_lock_speed = 10, bike->restricted_lock_speed = 50, bike->restricted_lock = 0.08726646f;
    // Cleared before the setters below, so that what they store in the flags is not wiped.
    bike->flags = 0, bike->flags2 = 0;
    bike_set_stop_wheelies_mode(bike, 2);
    bike_set_front_brake_flag(bike, 1);
    bike_set_auto_align(bike, 1);
}

// Returns a bike at rest in its design pose, owned by the caller and released with destroy_bike.
// The name arguments may be null. The order inside matters: bodies are placed before the joints
// measure their zero positions, and the total mass is summed after the masses are set.
bike_record *create_bike(const char *model_name, int slot, const char *number, const char *gear_texture_name,
                         const char *helmet_texture_name, const char *graphics_texture_name,
                         const char *wheels_texture_name)
{
    const bike_catalogue_entry *def = choose_definition(model_name);
    bike_record *bike = (bike_record *)xmalloc(sizeof *bike);
    // Later code relies on the zeros: missing shapes, joints and textures are recognised by them,
    // and fields not filled below start at 0.
    memset((void *)bike, 0, sizeof *bike);
    bike->definition = *def;
    bike->engine_inertia = def->engine_inertia;
    snprintf(bike->number, sizeof bike->number, "%s", number ? number : "");

    const char *model = def->model_name;
    part_names names = {accepted_texture_name(graphics_texture_name, def->graphics_texture, model),
                        accepted_texture_name(wheels_texture_name, def->wheels_texture, model),
                        accepted_texture_name(gear_texture_name, def->gear_texture, model),
                        accepted_texture_name(helmet_texture_name, def->helmet_texture, model)};
    load_appearance(bike, names);

    for (int i = 0; i < bike_body_count; i++)
        bike->bodies[i] = dBodyCreate(physics_world);
    // The finite rotation mode costs more time but keeps the orientation accurate at high spin,
    // which wheels reach and the other bodies do not.
    dBodySetFiniteRotationMode(bike->bodies[bike_front_wheel], 1);
    dBodySetFiniteRotationMode(bike->bodies[bike_rear_wheel], 1);
    for (int i = 0; i < bike_body_count; i++)
        body_place_at_rest(bike->bodies[i], design_position(bike, i));
    set_masses(bike);
    create_joints(bike);

    wheel_contact *wheels[2] = {&bike->front_contact, &bike->rear_contact};
    const float *wheel_defs[2] = {def->front_wheel, def->rear_wheel};
    for (int w = 0; w < 2; w++) {
        wheels[w]->body = bike->bodies[w == 0 ? bike_front_wheel : bike_rear_wheel];
        wheels[w]->axle[0] = 1, wheels[w]->axle[1] = 0, wheels[w]->axle[2] = 0;
        wheels[w]->wheel_radius = wheel_defs[w][3];
        wheels[w]->tyre_radius = wheel_defs[w][4];
    }
    init_array(&bike->gate_ticks, (int)sizeof(int32_t));
    // Elements of 20 bytes. steering_aim_point reads robot_path's elements as line_sample, so the
    // size given here must agree with that type.
    init_array(&bike->line_samples[0], 20);
    init_array(&bike->line_samples[1], 20);
    init_array(&bike->robot_path, 20);
    bike_default_setup(bike);
    // Summed from the bodies rather than from the definition, so it is the mass ODE really moves,
    // with the fork counted on both of its bodies. auto_align scales its motor strength and lift
    // by it.
    double total = 0;
    for (dBodyID body : bike->bodies) {
        dMass mass;
        dBodyGetMass(body, &mass);
        total += mass.mass;
    }
    bike->total_mass = (float)total;
    bike_reset_bodies(bike);
    bike->slot = slot;
    return bike;
}

static void clear_recorder(erode_recorder *recorder)
{
    for (erode_point &point : recorder->points)
        point.x = point.z = point.strength1 = point.strength2 = 0;
    erode_recorder_reset(recorder);
}

// Puts the bodies back at their design positions, clears what riding has changed and joins the
// rider to the frame again. Setup, looks, masses, number and slot are kept. The bike ends up near
// the world origin, so a caller that wants it elsewhere moves it afterwards.
void bike_reset_bodies(bike_record *bike)
{
    static const int placing_order[] = {bike_steering, bike_lower_fork, bike_swingarm, bike_frame,
                                        bike_front_wheel, bike_rear_wheel, bike_rider};
    for (int body : placing_order)
        body_place_at_rest(bike->bodies[body], design_position(bike, body));

    bike->gear = bike->shift_request = 0;
    bike->gate_position = 0;
    // Setting the counts to 0 empties the lists without releasing their storage.
    bike->gate_ticks.count = 0;
    bike->line_samples[0].count = bike->line_samples[1].count = bike->robot_path.count = 0;
    bike->cancel_mask = 0;
    bike->path_segment = bike->path_target = bike->last_advance_tick = bike->recovery_count = bike->next_line_interval = 0;
    bike->robot_personality = 0;
    bike->start_timer = bike->last_robot_throttle = 0;
    memset(bike->line_ids, 0, sizeof bike->line_ids);
    bike->throttle = bike->clutch = bike->front_brake = bike->rear_brake = bike->steer = 0;
    bike->dab_request = bike->dab_amount = bike->back_up = bike->lean = 0;
    bike->windup_angle = bike->engine_speed = 0;
    bike->rider_down = bike->fall_tick = bike->landing_tick = bike->crash_timer = bike->crash_count = 0;
    memset(bike->left_foot, 0, sizeof bike->left_foot);
    memset(bike->left_foot_velocity, 0, sizeof bike->left_foot_velocity);
    memset(bike->right_foot, 0, sizeof bike->right_foot);
    memset(bike->right_foot_velocity, 0, sizeof bike->right_foot_velocity);
    memset(bike->rider_velocities, 0, sizeof bike->rider_velocities);
    bike->finished = 0;
    bike->aggression = bike->dab_assist_factor = bike->foot_out_demand = 0;
    // These three start below 0, unlike the zeroed tick fields above, so they cannot be taken for
    // events at tick 0.
    bike->last_speed_limit_tick = -1000000;
    bike->last_bike_contact_tick = bike->first_bike_contact_tick = -1;
    bike->landing_damping = 1;
    bike->activity = 1;

    // The rider at its seat as the frame now stands, joined to it again.
    const bike_catalogue_entry *def = &bike->definition;
    dBodyID frame = bike->bodies[bike_frame], rider = bike->bodies[bike_rider];
    dVector3 seat;
    // The seat is the design offset from frame to rider, turned and moved with the frame. With the
    // frame just placed in its design pose this comes out at the rider's design position.
    dBodyGetRelPointPos(frame, def->rider_centre[0] - def->frame_centre[0], def->rider_centre[1] - def->frame_centre[1],
                        def->rider_centre[2] - def->frame_centre[2], seat);
    dBodySetPosition(rider, seat[0], seat[1], seat[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    // The joint may have been detached while riding. Rider first and frame second repeats the
    // order used in create_joints, which the signs of the joint's angles depend on.
    if (bike->joints[bike_rider_joint]) {
        dJointAttach(bike->joints[bike_rider_joint], rider, frame);
        set_rider_joint_frame(bike);
    }

    // Otherwise joint_drift_correction could take off forces left over from before the reset.
    memset(bike->joint_feedback, 0, sizeof bike->joint_feedback);
    clear_recorder(&bike->front_ruts);
    clear_recorder(&bike->rear_ruts);
}

// Shifts the seven bodies by the same amount, so their relative poses and the joint positions do
// not change. Rotations and velocities are left alone.
void bike_move(bike_record *bike, float dx, float dy, float dz)
{
    for (dBodyID body : bike->bodies) {
        const dReal *p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

// Accepts null. The record itself must go last, because the joints hold pointers to the feedback
// records inside it.
void destroy_bike(bike_record *bike)
{
    if (!bike)
        return;
    // Destroying a body detaches its joints but does not free them, so the joints need their own
    // loop.
    for (dBodyID body : bike->bodies)
        if (body)
            dBodyDestroy(body);
    for (dJointID joint : bike->joints)
        if (joint)
            dJointDestroy(joint);
    growable_array_free(&bike->gate_ticks);
    growable_array_free(&bike->line_samples[0]);
    growable_array_free(&bike->line_samples[1]);
    growable_array_free(&bike->robot_path);
    if (bike->plate_texture) {
        // Without a context there is nothing to delete through, but the memory count is still
        // corrected below.
        if (gl_context_current()) {
            GLuint id = bike->plate_texture;
            glDeleteTextures(1, &id);
        }
        // Takes off at most what is left, because the unsigned count would wrap: with 100 bytes to
        // return and 60 counted, it goes to 0.
        texture_memory_bytes -= bike->plate_bytes < texture_memory_bytes ? bike->plate_bytes : texture_memory_bytes;
    }
    // The shapes are this bike's own instances, made in load_appearance; one that the definition
    // does not name is null and skipped.
    collision_shape *shapes[] = {bike->frame_shape,      bike->fork_upper_shape,  bike->fork_lower_shape,
                                 bike->swingarm_shape,   bike->front_wheel_shape, bike->rear_wheel_shape,
                                 bike->rider_shape};
    for (collision_shape *shape : shapes)
        if (shape)
            tracked_free(shape);
    tracked_free(bike);
}
