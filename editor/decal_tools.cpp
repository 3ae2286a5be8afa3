// The decal tools. The ground's decal list is the drawing order (a later decal covers an
// earlier one); the editor keeps a current decal (editor_state.selected_decal, any index
// outside the list meaning none) and a selection of further decal indices that never
// holds the current one. A decal's facing is (sin h, cos h) in (x, z); its direction
// handle sits 4 symbol sizes behind the centre, and both are picked within half a symbol
// size, strictly.
//
// Every insertion or deletion in the middle of the list raises or lowers the current index,
// the selection entries and the decal cells above it in the same step, and every move
// takes the decal out of the cells with its old rectangle and puts it back with the new,
// so the cells always equal a rebuild from the list. An operation that would need the list
// or the selection to grow first makes sure the room is there and otherwise changes
// nothing.
//
// With Hide different on, the operations see only decals of the current decal's kind
// (same image and texture), and none without a current decal.
#include "editor/decal_tools.h"

#include "core/random.h"
#include "editor/editor_panel.h"
#include "editor/editor_state.h"
#include "world/decal_index.h"
#include "world/terrain_field.h"

#include <math.h>
#include <string.h>

static const float pi = 3.14159265358979f;

static growable_array *decal_list(void)
{
    terrain_field *ground = editor_state.terrain;
    return ground && ground->decals.data ? &ground->decals : NULL;
}

static decal *decal_at(int index)
{
    return (decal *)growable_array_at(&editor_state.terrain->decals, index);
}

static int *selection(void)
{
    return (int *)editor_state.decal_selection.data;
}

int decal_current(void)
{
    growable_array *list = decal_list();
    int index = editor_state.selected_decal;
    return list && index >= 0 && index < list->count ? index : -1;
}

int decal_same_kind(const decal *a, const decal *b)
{
    return a->image == b->image && a->texture == b->texture;
}

float decal_pick_radius(void)
{
    return 0.5f * editor_symbol_size();
}

void decal_handle_point(const decal *d, float out[2])
{
    float s = editor_symbol_size();
    out[0] = d->x - 4 * s * d->sin_heading;
    out[1] = d->z - 4 * s * d->cos_heading;
}

// The Hide different filter against a given current decal (null: none).
static int passes(const decal *d, const decal *current)
{
    if (hide_different_choice.current != 1)
        return 1;
    return current && decal_same_kind(d, current);
}

static int closer_than(float x, float z, float px, float pz, float r)
{
    float dx = x - px, dz = z - pz;
    return dx * dx + dz * dz < r * r;
}

// Makes room for extra more elements without changing the array's contents: 1, or 0 with
// the array as it was.
static int reserve(growable_array *array, int extra, const void *blank)
{
    int count = array->count;
    int ok = 1;
    for (int i = 0; i < extra && ok; i++)
        ok = growable_array_append(array, blank);
    array->count = count;
    return ok;
}

static void set_heading(decal *d, float heading)
{
    d->heading = heading;
    d->sin_heading = sinf(heading);
    d->cos_heading = cosf(heading);
}

static float random_heading(void)
{
    return (float)rand15_next() * (1.0f / 32767) * 2 * pi - pi;
}

void decal_press_at(float x, float z)
{
    growable_array *list = decal_list();
    if (!list)
        return;
    int current = decal_current();
    const decal *kind = current >= 0 ? decal_at(current) : NULL;
    float r = decal_pick_radius();
    for (int part = 1; part <= 2; part++) {
        for (int i = 0; i < list->count; i++) {
            const decal *d = decal_at(i);
            float point[2] = {d->x, d->z};
            if (part == 2)
                decal_handle_point(d, point);
            if (!passes(d, kind) || !closer_than(point[0], point[1], x, z, r))
                continue;
            if (i != current)
                editor_state.decal_selection.count = 0;
            editor_state.selected_decal = i;
            editor_state.drag_part = part;
            return;
        }
    }
    editor_state.drag_part = 0;
    decal_duplicate_at(0, x, z);
}

int decal_insert_index(int i)
{
    growable_array *list = decal_list();
    if (!list)
        return 0;
    int count = list->count;
    if (i < 0 || i >= count)
        return count;
    const decal *d = decal_at(i);
    int j = i;
    switch (level_choice.current) {
    case decal_level_bottom: return 0;
    case decal_level_under_current:
        while (j > 0 && decal_same_kind(decal_at(j - 1), d))
            j--;
        return j;
    case decal_level_over_current:
        j = i + 1;
        while (j < count && decal_same_kind(decal_at(j), d))
            j++;
        return j;
    default: return count;
    }
}

// Inserts a copy of record at position (room reserved) and raises what lies above it.
static void insert_decal(int position, const decal *record)
{
    growable_array *list = &editor_state.terrain->decals;
    decal *base = (decal *)list->data;
    memmove(base + position + 1, base + position, (size_t)(list->count - position) * sizeof(decal));
    base[position] = *record;
    list->count++;
    if (editor_state.selected_decal >= position)
        editor_state.selected_decal++;
    int *entries = selection();
    for (int k = 0; k < editor_state.decal_selection.count; k++)
        if (entries[k] >= position)
            entries[k]++;
    decal_cells_shift(editor_state.terrain, position, 1);
    decal_cells_add(editor_state.terrain, position);
}

// Where the copy n of d goes and how it faces, for mouse point (px, pz); 0 when mode 1
// has no direction to step in (the mouse on d's centre), except for Flow2, which places
// the copy from the joint instead.
static int place_copy(int mode, const decal *d, decal *n, float px, float pz)
{
    float w = (float)decal_spacing_slider.value * d->size;
    *n = *d;
    if (mode == 1) {
        float ux = px - d->x, uz = pz - d->z;
        float length = sqrtf(ux * ux + uz * uz);
        if (length > 0) {
            n->x = d->x + w * ux / length;
            n->z = d->z + w * uz / length;
        } else if (orientation_choice.current != decal_orient_flow2) {
            return 0;
        }
    } else {
        n->x = px, n->z = pz;
    }
    switch (orientation_choice.current) {
    case decal_orient_copy: break;
    case decal_orient_random: set_heading(n, random_heading()); break;
    case decal_orient_flow: set_heading(n, atan2f(d->x - px, d->z - pz)); break;
    case decal_orient_flow2: {
        float jx = d->x - w / 2 * d->sin_heading, jz = d->z - w / 2 * d->cos_heading;
        set_heading(n, atan2f(jx - px, jz - pz));
        if (mode == 1)
            n->x = jx - w / 2 * n->sin_heading, n->z = jz - w / 2 * n->cos_heading;
        else
            n->x = px + w / 2 * n->sin_heading, n->z = pz + w / 2 * n->cos_heading;
        break;
    }
    case decal_orient_uphill: {
        float normal[3];
        terrain_normal_at(editor_state.terrain, n->x, n->z, normal);
        float length = sqrtf(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        float nx = length > 0 ? normal[0] / length : 0, nz = length > 0 ? normal[2] / length : 0;
        set_heading(n, nx * nx + nz * nz < 1.0f / 1024 ? random_heading() : atan2f(nx, nz));
        break;
    }
    default: break;
    }
    return 1;
}

int decal_duplicate_at(int mode, float x, float z)
{
    int current = decal_current();
    if (current < 0)
        return 0;
    decal before = *decal_at(current), copy;
    growable_array *list = &editor_state.terrain->decals;
    if (!place_copy(mode, &before, &copy, x, z) || !reserve(list, 1 + editor_state.decal_selection.count, &before))
        return 0;
    int position = decal_insert_index(current);
    insert_decal(position, &copy);
    editor_state.selected_decal = position;
    for (int k = 0; k < editor_state.decal_selection.count; k++) {
        int source = selection()[k];
        if (source < 0 || source >= list->count)
            continue;
        decal record = *decal_at(source);
        int copy_position = decal_insert_index(source);
        insert_decal(copy_position, &record);
        selection()[k] = copy_position;
    }
    decal_selection_transform(&before, decal_at(editor_state.selected_decal), 1);
    return 1;
}

void decal_selection_transform(const decal *a_in, const decal *b_in, float k)
{
    growable_array *list = decal_list();
    if (!list)
        return;
    decal a = *a_in, b = *b_in;  // either may be a record the loop moves
    editor_state.terrain->modified_flags = 7;
    float delta = b.heading - a.heading;
    float cs = k * cosf(delta), sn = k * sinf(delta);
    for (int s = 0; s < editor_state.decal_selection.count; s++) {
        int index = selection()[s];
        decal *d = decal_at(index);
        if (!d)
            continue;
        decal_cells_remove(editor_state.terrain, index);
        float u = d->x - a.x, v = d->z - a.z;
        d->x = b.x + (cs * u + sn * v);
        d->z = b.z + (cs * v - sn * u);
        float h = d->heading - a.heading + b.heading;
        if (h < -pi || h > pi) {
            float t = (h + pi) / (2 * pi);
            h = (t - floorf(t)) * 2 * pi - pi;
        }
        set_heading(d, h);
        decal_cells_add(editor_state.terrain, index);
    }
}

static int selection_find(int index)
{
    for (int k = 0; k < editor_state.decal_selection.count; k++)
        if (selection()[k] == index)
            return k;
    return -1;
}

static void selection_remove_at(int k)
{
    growable_array *s = &editor_state.decal_selection;
    memmove(selection() + k, selection() + k + 1, (size_t)(s->count - k - 1) * sizeof(int));
    s->count--;
}

void decal_select_near_at(int toggle, float radius, float x, float z)
{
    growable_array *list = decal_list();
    if (!list)
        return;
    float r = decal_pick_radius();
    float R = radius > r ? radius : r;
    int current = decal_current();
    const decal *kind = current >= 0 ? decal_at(current) : NULL;
    // Two passes: count the newcomers, make room, then change the selection.
    for (int pass = 0, newcomers = 0; pass < 2; pass++) {
        for (int i = 0; i < list->count; i++) {
            const decal *d = decal_at(i);
            float handle[2];
            decal_handle_point(d, handle);
            if (i == current || !passes(d, kind) ||
                !(closer_than(d->x, d->z, x, z, R) || closer_than(handle[0], handle[1], x, z, R)))
                continue;
            int k = selection_find(i);
            if (pass == 0)
                newcomers += k < 0;
            else if (k >= 0 && toggle)
                selection_remove_at(k);
            else if (k < 0)
                growable_array_append(&editor_state.decal_selection, &i);
        }
        if (pass == 0 && !reserve(&editor_state.decal_selection, newcomers, &current))
            return;
    }
}

static void delete_decal(int index)
{
    int k = selection_find(index);
    if (k >= 0)
        selection_remove_at(k);
    terrain_field *ground = editor_state.terrain;
    decal_cells_remove(ground, index);
    decal *base = (decal *)ground->decals.data;
    memmove(base + index, base + index + 1, (size_t)(ground->decals.count - index - 1) * sizeof(decal));
    ground->decals.count--;
    for (k = 0; k < editor_state.decal_selection.count; k++)
        if (selection()[k] > index)
            selection()[k]--;
    decal_cells_shift(ground, index + 1, -1);
    if (editor_state.selected_decal > index)
        editor_state.selected_decal--;
    else if (editor_state.selected_decal == index)
        editor_state.selected_decal = -1;
}

void decal_delete_near_at(float radius, float x, float z)
{
    growable_array *list = decal_list();
    if (!list)
        return;
    editor_state.terrain->modified_flags = 7;
    float R = radius != 0 ? radius : decal_pick_radius();
    int current = decal_current();
    decal remembered;
    if (current >= 0)
        remembered = *decal_at(current);
    const decal *kind = current >= 0 ? &remembered : NULL;
    for (int i = 0; i < list->count;) {
        const decal *d = decal_at(i);
        if (passes(d, kind) && closer_than(d->x, d->z, x, z, R))
            delete_decal(i);
        else
            i++;
    }
    if (decal_current() >= 0)
        return;
    editor_state.decal_selection.count = 0;
    editor_state.selected_decal = -1;
    for (int i = list->count - 1; i >= 0 && kind; i--) {
        if (decal_same_kind(decal_at(i), kind)) {
            editor_state.selected_decal = i;
            break;
        }
    }
}

void decal_press(void)
{
    float p[2];
    editor_mouse_ground(p);
    decal_press_at(p[0], p[1]);
}

int decal_duplicate(int mode)
{
    float p[2];
    editor_mouse_ground(p);
    return decal_duplicate_at(mode, p[0], p[1]);
}

void decal_select_near(int toggle, float radius)
{
    float p[2];
    editor_mouse_ground(p);
    decal_select_near_at(toggle, radius, p[0], p[1]);
}

void decal_delete_near(float radius)
{
    float p[2];
    editor_mouse_ground(p);
    decal_delete_near_at(radius, p[0], p[1]);
}
