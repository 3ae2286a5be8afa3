// Every discrete input reaches the game as an event in its window's ring of 256: keys,
// typed characters, mouse buttons, the close request and device buttons. The ring stays
// in time-stamp order: a new event moves towards the head past every later one, equal
// stamps keeping their arrival order, so an event stamped earlier is still read first.
// The event mutex guards each single queueing or removal.
//
// A poll first pumps the window's events, then takes the oldest event when it is due;
// when none is, devices whose buttons are bound are polled and the ring is tried again.
//
// Every code has a name and every name a code, so bindings are stored as text: fixed
// names, the system's key names, the fixed key table, "0x%x" for any other scan code,
// and "<device> button <n>" for device buttons. Lookups go exact first, then loose.
// Axes are opened by name ("<device> axis <n>" or "<device>.axis[<n>]"); the first
// handle on a device opens it and the last one closed closes it.
#include "platform/tova_input.h"
#include "platform/tova_keys.h"
#include "platform/tova_mutex.h"
#include "platform/tova_names.h"
#include "platform/tova_window.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { release_bit = 0x80000000u };

struct fixed_name {
    unsigned code;
    const char *name;
};

static const fixed_name fixed_names[] = {
    {tova_code_close, "Close"},
    {tova_code_mouse_left, "Mouse Left"},
    {tova_code_mouse_middle, "Mouse Middle"},
    {tova_code_mouse_right, "Mouse Right"},
};

static int stamp_after(const tova_event_ring *ring, int slot, unsigned seconds, unsigned microseconds)
{
    return ring->seconds[slot] > seconds ||
           (ring->seconds[slot] == seconds && ring->microseconds[slot] > microseconds);
}

void tova_queue_event(tova_window *window, unsigned code, int pressed, unsigned seconds, unsigned microseconds)
{
    tova_mutex_lock(window->event_mutex);
    tova_event_ring *ring = &window->events;
    if (ring->count < tova_event_ring_size) {
        int slot = (ring->head + ring->count) % tova_event_ring_size;
        ring->count++;
        // Move later events one place back until the new one's place is found.
        while (slot != ring->head) {
            int before = (slot + tova_event_ring_size - 1) % tova_event_ring_size;
            if (!stamp_after(ring, before, seconds, microseconds))
                break;
            ring->code[slot] = ring->code[before];
            ring->seconds[slot] = ring->seconds[before];
            ring->microseconds[slot] = ring->microseconds[before];
            slot = before;
        }
        ring->code[slot] = pressed ? code & ~release_bit : code | release_bit;
        ring->seconds[slot] = seconds;
        ring->microseconds[slot] = microseconds;
    }
    tova_mutex_unlock(window->event_mutex);
}

// Takes the oldest event when it is due (or always, with no limit). 1 when taken.
static int take_event(tova_window *window, int limited, unsigned seconds, unsigned microseconds, unsigned *code,
                      int *pressed, unsigned *out_seconds, unsigned *out_microseconds)
{
    int taken = 0;
    tova_mutex_lock(window->event_mutex);
    tova_event_ring *ring = &window->events;
    if (ring->count > 0 && (!limited || !stamp_after(ring, ring->head, seconds, microseconds))) {
        unsigned raw = ring->code[ring->head];
        if (code)
            *code = raw & ~release_bit;
        if (pressed)
            *pressed = (raw & release_bit) == 0;
        if (out_seconds)
            *out_seconds = ring->seconds[ring->head];
        if (out_microseconds)
            *out_microseconds = ring->microseconds[ring->head];
        ring->head = (ring->head + 1) % tova_event_ring_size;
        ring->count--;
        taken = 1;
    }
    tova_mutex_unlock(window->event_mutex);
    return taken;
}

static void poll_devices(tova_window *window)
{
    for (tova_input_device *device = window->devices; device; device = device->next)
        if (device->poll_flag)
            device->poll(device);
}

static int poll_event(tova_window *window, int limited, unsigned seconds, unsigned microseconds, unsigned *code,
                      int *pressed, unsigned *out_seconds, unsigned *out_microseconds)
{
    if (!window)
        return 0;
    tova_pump_messages(window);
    if (take_event(window, limited, seconds, microseconds, code, pressed, out_seconds, out_microseconds))
        return 1;
    poll_devices(window);
    return take_event(window, limited, seconds, microseconds, code, pressed, out_seconds, out_microseconds);
}

int tova_poll_event_until(tova_window *window, unsigned *code, int *pressed, unsigned seconds,
                          unsigned microseconds)
{
    return poll_event(window, 1, seconds, microseconds, code, pressed, NULL, NULL);
}

int tova_poll_event_timed(tova_window *window, unsigned *code, int *pressed, unsigned *seconds,
                          unsigned *microseconds)
{
    return poll_event(window, 0, 0, 0, code, pressed, seconds, microseconds);
}

int tova_poll_event(tova_window *window, unsigned *code, int *pressed)
{
    return poll_event(window, 0, 0, 0, code, pressed, NULL, NULL);
}

static tova_input_device *find_device_by_id(tova_window *window, unsigned id)
{
    for (tova_input_device *device = window ? window->devices : NULL; device; device = device->next)
        if (device->id == id)
            return device;
    return NULL;
}

static tova_input_device *find_device_by_name(tova_window *window, const char *name)
{
    for (tova_input_device *device = window ? window->devices : NULL; device; device = device->next)
        if (strcmp(device->name, name) == 0)
            return device;
    return NULL;
}

const char *tova_input_name(tova_window *window, unsigned code)
{
    for (const fixed_name &fixed : fixed_names)
        if (fixed.code == code)
            return tova_intern(fixed.name);
    char text[1100];
    if (code < tova_code_key || code > tova_code_key + 0x1FF) {
        tova_input_device *device = find_device_by_id(window, code & 0xFFFF0000u);
        if (!device)
            return NULL;
        snprintf(text, sizeof text, "%.1000s button %d", device->name, (int)(code & 0xFF));
        return tova_intern(text);
    }
    int scan_code = (int)(code - tova_code_key);
    const char *system = tova_system_key_name(scan_code);
    if (system[0])
        return system;
    int rows;
    const tova_key_row *table = tova_key_table(&rows);
    for (int i = 0; i < rows; i++)
        if (table[i].scan_code == scan_code)
            return tova_intern(table[i].name);
    snprintf(text, sizeof text, "0x%x", scan_code);
    return tova_intern(text);
}

static int names_equal(const char *a, const char *b, int loose)
{
    return loose ? tova_loose_compare(a, b) == 0 : strcmp(a, b) == 0;
}

// The fixed names, the system's key names, then the key table, under one rule.
static int lookup_named_code(const char *name, int loose, unsigned *code)
{
    for (const fixed_name &fixed : fixed_names)
        if (names_equal(fixed.name, name, loose)) {
            *code = fixed.code;
            return 1;
        }
    for (int scan_code = 0; scan_code < 512; scan_code++) {
        const char *system = tova_system_key_name(scan_code);
        if (system[0] && names_equal(system, name, loose)) {
            *code = tova_code_key + (unsigned)scan_code;
            return 1;
        }
    }
    int rows;
    const tova_key_row *table = tova_key_table(&rows);
    for (int i = 0; i < rows; i++)
        if (names_equal(table[i].name, name, loose)) {
            *code = tova_code_key + (unsigned)table[i].scan_code;
            return 1;
        }
    return 0;
}

// Reads an integer where text begins; 1 with it.
static int read_integer(const char *text, int *value)
{
    char *end;
    errno = 0;
    long number = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || number < -0x7FFFFFFFL || number > 0x7FFFFFFFL)
        return 0;
    *value = (int)number;
    return 1;
}

int tova_parse_device_item(const char *text, const char *dotted_item, const char *spaced_item, char *device,
                           int device_size, int *index)
{
    // The device name may be of any length and holds no "." or blank (both are removed
    // from devices' names), so the item is found from the end.
    char dotted[32], spaced[32];
    snprintf(dotted, sizeof dotted, ".%s[", dotted_item);
    snprintf(spaced, sizeof spaced, " %s ", spaced_item);
    const char *forms[2] = {dotted, spaced};
    for (const char *form : forms) {
        const char *found = NULL;
        for (const char *at = strstr(text, form); at; at = strstr(at + 1, form))
            found = at;
        if (!found || found == text)
            continue;
        size_t length = (size_t)(found - text);
        if (length >= (size_t)device_size)
            continue;
        if (!read_integer(found + strlen(form), index))
            continue;
        memcpy(device, text, length);
        device[length] = 0;
        return 1;
    }
    return 0;
}

static int lookup_device_button(tova_window *window, const char *name, unsigned *code)
{
    char device_name[256];
    int index;
    if (!tova_parse_device_item(name, "key", "button", device_name, sizeof device_name, &index))
        return 0;
    if (index < 0 || index > 255)
        return 0;
    tova_input_device *device = find_device_by_name(window, device_name);
    if (!device || index >= device->button_count)
        return 0;
    device->poll_flag = device->start(device);
    *code = device->id + (unsigned)index;
    return 1;
}

int tova_lookup_input(tova_window *window, unsigned *code, const char *name)
{
    if (!name)
        return 0;
    name = tova_resolve_alias(name);
    if (lookup_named_code(name, 0, code) || lookup_named_code(name, 1, code))
        return 1;
    unsigned number;
    char rest;
    if (sscanf(name, "0x%x%c", &number, &rest) == 1 && number <= 511) {
        *code = tova_code_key + number;
        return 1;
    }
    return lookup_device_button(window, name, code);
}

tova_axis *tova_open_axis(tova_window *window, const char *name)
{
    if (!name)
        return NULL;
    name = tova_resolve_alias(name);
    char device_name[256];
    int index;
    if (!tova_parse_device_item(name, "axis", "axis", device_name, sizeof device_name, &index))
        return NULL;
    tova_input_device *device = find_device_by_name(window, device_name);
    if (!device || index < 0 || index >= device->axis_count)
        return NULL;
    if (device->open_count == 0 && !device->open(device))
        return NULL;
    tova_axis *axis = (tova_axis *)malloc(sizeof *axis);
    if (!axis) {
        if (device->open_count == 0)
            device->close(device);
        return NULL;
    }
    axis->device = device;
    axis->index = index;
    device->open_count++;
    return axis;
}

int tova_read_axis(tova_axis *axis)
{
    if (!axis)
        return 0;
    return axis->device->read_axis(axis->device, axis->index);
}

void tova_close_axis(tova_axis *axis)
{
    if (!axis)
        return;
    tova_input_device *device = axis->device;
    if (--device->open_count == 0)
        device->close(device);
    free(axis);
}

const char **tova_get_device_names(tova_window *window)
{
    return window ? window->device_names : NULL;
}

unsigned tova_device_id(tova_window *window, const char *name)
{
    long long sums[2] = {0, 0};
    for (int i = 0; name[i]; i++)
        sums[i & 1] += (signed char)name[i];
    // A name of high bytes sums below zero; the id must stay within bits 16 to 30.
    int value = (int)(((sums[1] * 256 + sums[0]) % 32768 + 32768) % 32768);
    for (int tries = 0; tries < 32768; tries++) {
        unsigned id = (unsigned)value << 16;
        if (id != 0 && !find_device_by_id(window, id))
            return id;
        value = (value + 1) % 32768;
    }
    return 0;
}
