// Camera keyframes. A keyframe is the free camera's position, its yaw and pitch as one
// unit quaternion (yaw about the vertical axis, then pitch about x), the Field Of View
// setting and the race tick. The list stays in ascending tick order: keyframe_add
// inserts behind every keyframe of the same tick, and a file read is sorted stably by
// tick, so the TV view can walk it forward. A keycam file is one text line per keyframe;
// a line with a value that is not a finite number ends the read as a malformed line.
#include "game/camera_keyframes.h"

#include <math.h>
#include <string.h>

#include "core/alloc.h"
#include "core/vfile.h"
#include "game/cameras.h"
#include "game/race_session.h"
#include "game/settings.h"

growable_array camera_keyframes;
int keycam_mode;

static camera_keyframe *keyframe_at(int index)
{
    return (camera_keyframe *)camera_keyframes.data + index;
}

// The index of the first keyframe whose tick is above tick, or the count.
static int first_after(int32_t tick)
{
    int i = 0;
    while (i < camera_keyframes.count && keyframe_at(i)->tick <= tick)
        i++;
    return i;
}

static int insert_at(int index, const camera_keyframe *frame)
{
    if (!growable_array_append(&camera_keyframes, frame))
        return 0;
    int last = camera_keyframes.count - 1;
    memmove(keyframe_at(index + 1), keyframe_at(index), (size_t)(last - index) * sizeof(camera_keyframe));
    *keyframe_at(index) = *frame;
    return 1;
}

void keyframe_add(void)
{
    float a = 0.5f * free_camera.yaw, b = 0.5f * free_camera.pitch;
    camera_keyframe frame;
    frame.quaternion[0] = cosf(a) * sinf(b);
    frame.quaternion[1] = sinf(a) * cosf(b);
    frame.quaternion[2] = -sinf(a) * sinf(b);
    frame.quaternion[3] = cosf(a) * cosf(b);
    frame.position[0] = free_camera.x;
    frame.position[1] = free_camera.y;
    frame.position[2] = free_camera.z;
    frame.field_of_view = (float)fov_slider.value;
    frame.tick = race_session.current_tick;
    insert_at(first_after(frame.tick), &frame);
}

void keyframe_delete_nearest(void)
{
    int count = camera_keyframes.count;
    if (count < 2) {
        camera_keyframes.count = 0;
        return;
    }
    int32_t t = race_session.current_tick;
    int i = first_after(t), victim;
    if (i == 0)
        victim = 0;
    else if (i == count)
        victim = count - 1;
    else
        victim = t - keyframe_at(i - 1)->tick <= keyframe_at(i)->tick - t ? i - 1 : i;
    memmove(keyframe_at(victim), keyframe_at(victim + 1), (size_t)(count - victim - 1) * sizeof(camera_keyframe));
    camera_keyframes.count = count - 1;
}

// "@keycam/" and the name without its leading and trailing blanks, within 1023
// characters: 1, or 0 for an empty name.
static int keycam_file_name(const char *name, char out[1024])
{
    while (*name == ' ' || *name == '\t')
        name++;
    if (!*name)
        return 0;
    snprintf(out, 1024, "@keycam/%s", name);
    size_t length = strlen(out);
    while (length > 8 && (out[length - 1] == ' ' || out[length - 1] == '\t'))
        out[--length] = 0;
    return 1;
}

static int keyframe_finite(const camera_keyframe *frame)
{
    const float *values = frame->position;
    for (int i = 0; i < 3; i++)
        if (!isfinite(values[i]) || !isfinite(frame->quaternion[i]))
            return 0;
    return isfinite(frame->quaternion[3]) && isfinite(frame->field_of_view);
}

// Insertion sort: stable, and a sorted list costs one pass.
static void sort_by_tick(void)
{
    for (int i = 1; i < camera_keyframes.count; i++) {
        camera_keyframe frame = *keyframe_at(i);
        int j = i;
        for (; j > 0 && keyframe_at(j - 1)->tick > frame.tick; j--)
            *keyframe_at(j) = *keyframe_at(j - 1);
        *keyframe_at(j) = frame;
    }
}

int keyframes_read(const char *name)
{
    char file_name[1024], line[1024];
    if (!keycam_file_name(name, file_name) || !game_data_name_acceptable(file_name))
        return 0;
    vfile *file = vfile_open(file_name, "rb");
    if (!file)
        return 0;
    camera_keyframes.count = 0;
    int whole = 1;
    while (vfile_gets(file, line, sizeof line)) {
        camera_keyframe f;
        if (sscanf(line, "%f %f %f %f %f %f %f %f %d", &f.position[0], &f.position[1], &f.position[2],
                   &f.quaternion[0], &f.quaternion[1], &f.quaternion[2], &f.quaternion[3],
                   &f.field_of_view, &f.tick) != 9 ||
            !keyframe_finite(&f) || !growable_array_append(&camera_keyframes, &f)) {
            whole = 0;
            break;
        }
    }
    vfile_close(file);
    sort_by_tick();
    return whole;
}

static int write_keyframes(vfile *file, void *)
{
    int ok = 1;
    for (int i = 0; i < camera_keyframes.count; i++) {
        const camera_keyframe *f = keyframe_at(i);
        ok = vfile_printf(file, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.2f %d\n", f->position[0], f->position[1],
                          f->position[2], f->quaternion[0], f->quaternion[1], f->quaternion[2],
                          f->quaternion[3], f->field_of_view, f->tick) > 0 && ok;
    }
    return ok;
}

int keyframes_write(const char *name)
{
    char file_name[1024];
    if (!keycam_file_name(name, file_name) || !game_data_name_acceptable(file_name))
        return 0;
    return vfile_write_replacing(file_name, write_keyframes, NULL);
}
