// The table of functions the higher libraries register for the world. One static table
// starts with the defaults; each registration replaces only its own entries, and a null
// function puts the default back, so no entry is ever null and callers never check.
#include "world/world_hooks.h"

#include <stddef.h>

// Each default has the exact signature of its table entry, and those that return a value give 0 or
// NULL, which callers read as no incident, no body or offline.
static void no_bike_drawn(bike_record *, int, const float *) {}
static int no_incident(const bike_record *) { return 0; }
static dxBody *no_body(const bike_record *) { return NULL; }
static void no_lines_drawn(const float *) {}

// Both outputs are written, so the caller is never left with unset pointers; no_lines_to_free is
// its match, as nothing was allocated.
static void no_lines_database(int, line_slot **database, int **best_lap_chains)
{
    *database = NULL;
    *best_lap_chains = NULL;
}

static void no_lines_to_free(line_slot *, int, int *) {}
static int offline(const unsigned char *, int) { return 0; }
static void no_editor_loaded(tova_window *, terrain_field *) {}
static void no_editor_unloading(void) {}

// Filled by position, so the order must follow the members of world_hooks. A member added at the
// end without a default here would silently be null.
static const world_hooks defaults = {
    no_bike_drawn, no_incident,     no_body,          no_lines_drawn,
    no_lines_database, no_lines_to_free, offline, no_editor_loaded, no_editor_unloading,
};

static world_hooks table = defaults;
// Points at the table itself, so later registrations show through it without the pointer changing.
const world_hooks *world_up = &table;

// All six entries are set on each call: passing only draw_bike puts the other five back to their
// defaults, even if they were registered before.
void world_register_bike_hooks(void (*draw_bike)(bike_record *, int, const float *),
                               int (*bike_incident_pending)(const bike_record *),
                               dxBody *(*bike_main_body)(const bike_record *),
                               void (*draw_racing_lines)(const float *),
                               void (*lines_database_create)(int, line_slot **, int **),
                               void (*lines_database_free)(line_slot *, int, int *))
{
    table.draw_bike = draw_bike ? draw_bike : defaults.draw_bike;
    table.bike_incident_pending = bike_incident_pending ? bike_incident_pending : defaults.bike_incident_pending;
    table.bike_main_body = bike_main_body ? bike_main_body : defaults.bike_main_body;
    table.draw_racing_lines = draw_racing_lines ? draw_racing_lines : defaults.draw_racing_lines;
    table.lines_database_create = lines_database_create ? lines_database_create : defaults.lines_database_create;
    // Create and free belong together: a database made by a registered create leaks if this entry
    // is back at its default when it is freed.
    table.lines_database_free = lines_database_free ? lines_database_free : defaults.lines_database_free;
}

void world_register_erode_sender(int (*erode_send_online)(const unsigned char *, int))
{
    table.erode_send_online = erode_send_online ? erode_send_online : defaults.erode_send_online;
}

void world_register_editor_hooks(void (*track_loaded)(tova_window *, terrain_field *), void (*track_unloading)(void))
{
    table.track_loaded = track_loaded ? track_loaded : defaults.track_loaded;
    table.track_unloading = track_unloading ? track_unloading : defaults.track_unloading;
}

// Copies over the table in place, so world_up stays valid.
void world_hooks_reset(void)
{
    table = defaults;
}
